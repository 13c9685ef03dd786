// Orders of actions that a host may send although it should not: a second describe, before
// or after instances exist, and a destroy, or a render, for an instance whose record the
// plug-in never made. None may crash, leak or leave the instance unable to render its good
// frame as a fresh one does.
#include <gtest/gtest.h>

#include "openfx/image_effect.h"
#include "tests/reliability/plugins_under_test.h"

namespace vekt::testing {
namespace {

class HostProtocol : public ::testing::TestWithParam<PluginUnderTest> {};

TEST_P(HostProtocol, ASecondDescribeChangesNothing)
{
    const PluginUnderTest& tested = GetParam();
    const Image good = freshGoodFrame(tested);
    LoadedPlugin loaded = loadPlugin(tested.deliverable);
    ASSERT_EQ(loaded.plugin->load(), kOfxStatOK);
    ASSERT_EQ(loaded.plugin->describe(), kOfxStatOK);
    ASSERT_EQ(loaded.plugin->describe(), kOfxStatOK);
    ASSERT_EQ(loaded.plugin->describeInContext(tested.context), kOfxStatOK);
    auto instance = loaded.plugin->createInstance(tested.context);
    connectSources(*instance);
    EXPECT_TRUE(imagesEqual(goodFrame(*instance), good));

    // Described again while the instance lives, as a host reloading its plug-in list does.
    ASSERT_EQ(loaded.plugin->describe(), kOfxStatOK);
    ASSERT_EQ(loaded.plugin->describeInContext(tested.context), kOfxStatOK);
    EXPECT_TRUE(imagesEqual(goodFrame(*instance), good));
    EXPECT_TRUE(imagesAccountedFor(loaded.hooks->counters));
}

TEST_P(HostProtocol, RenderAndDestroyWithoutARecordFailCleanly)
{
    const PluginUnderTest& tested = GetParam();
    const Image good = freshGoodFrame(tested);
    EffectUnderTest effect = prepare(tested);
    host::PropertySet& properties = effect.instance->object().properties();
    void* const record = properties.getPointer(kOfxPropInstanceData);
    // As the plug-in sees an instance whose create action the host never sent.
    properties.assign(kOfxPropInstanceData, {static_cast<void*>(nullptr)});

    EXPECT_EQ(effect.instance->render(goodRequest()).status, kOfxStatFailed);
    EXPECT_EQ(effect.hooks->counters.imagesFetched, 0);
    EXPECT_EQ(effect.plugin->action(kOfxActionDestroyInstance, effect.instance->handle(), nullptr,
                                    nullptr),
              kOfxStatOK);

    properties.assign(kOfxPropInstanceData, {record});
    EXPECT_TRUE(imagesEqual(goodFrame(*effect.instance), good)) << "the record was touched";
    EXPECT_TRUE(imagesAccountedFor(effect.hooks->counters));
}

INSTANTIATE_TEST_SUITE_P(Plugins, HostProtocol, ::testing::ValuesIn(pluginsUnderTest()),
                         nameOfPlugin);

}  // namespace
}  // namespace vekt::testing

"""The OpenCL devices: listed as vekt-render lists them, chosen by index, by name or by
VEKT_OPENCL_DEVICE with the rule of vekt-render's --device, one a process."""

import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest
import vekt

from support import run_vekt_render


def run_python(code, **environment):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True,
                          text=True, timeout=300, env={**os.environ, **environment})


def test_devices_are_those_vekt_render_lists(vekt_render):
    listed = vekt.devices()
    assert listed, "the suite runs on a machine with an OpenCL device"
    assert [device.index for device in listed] == list(range(len(listed)))
    table = run_vekt_render(vekt_render, "devices").stdout.splitlines()[1:]
    assert len(table) == len(listed)
    for row, device in zip(table, listed):
        assert row.startswith(device.name) and device.platform in row, (row, device)
    # The default is the first, which the module renders on.
    assert vekt.device() == f"{listed[0].name} ({listed[0].platform})"


def test_a_device_by_index_or_by_part_of_its_name_is_the_one_in_use():
    first = vekt.devices()[0]
    for choice in (0, first.name, first.name[: max(1, len(first.name) // 2)]):
        inverted = vekt.Effect("Invert", device=choice).render(np.zeros((2, 2, 4), np.float32))
        assert (inverted[..., :3] == 1.0).all()
    assert vekt.device().startswith(first.name)


@pytest.mark.parametrize("choice,error,message", [
    (len(vekt.devices()), ValueError, "is no device's index; the devices are: 0 "),
    (-1, ValueError, "device=-1 is no device's index"),
    ("no device is named like this", ValueError,
     "no OpenCL device's name contains \"no device is named like this\"; the devices are: "),
    ("", ValueError, "not an empty string"),
    (1.5, TypeError, "device= takes an index into vekt.devices() or a name, not float"),
    (True, TypeError, "not bool"),
])
def test_a_device_that_is_not_there_is_refused_naming_those_that_are(choice, error, message):
    with pytest.raises(error) as raised:
        vekt.Effect("Invert", device=choice)
    assert message in str(raised.value)


def test_vekt_opencl_device_chooses_as_device_does():
    name = vekt.devices()[0].name
    result = run_python("""
        import vekt
        print(vekt.device())
    """, VEKT_OPENCL_DEVICE=name[1:])
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip().startswith(name)
    result = run_python("""
        import vekt
        try:
            vekt.Effect("Invert")
        except ValueError as error:
            print(error)
    """, VEKT_OPENCL_DEVICE="no device is named like this")
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith(
        "no OpenCL device's name contains \"no device is named like this\" "
        "(VEKT_OPENCL_DEVICE); the devices are: "), result.stdout


def test_with_two_devices_each_is_chosen_and_a_second_refused_once_one_renders():
    # PoCL's two CPU drivers make two devices of different names.
    two = dict(POCL_DEVICES="basic pthread")
    result = run_python("""
        import numpy as np, vekt
        listed = vekt.devices()
        print(len(listed))
        inverted = vekt.Effect("Invert", device=1).render(np.zeros((2, 2, 4), np.float32))
        print(vekt.device() == f"{listed[1].name} ({listed[1].platform})", inverted[0, 0, 0])
        vekt.Effect("Mirror", device=listed[1].name[:5])
        try:
            vekt.Effect("Invert", device=0)
        except ValueError as error:
            print(error)
    """, **two)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    if lines[0] != "2":
        pytest.skip("this OpenCL runtime does not make two devices of PoCL's drivers")
    assert lines[1] == "True 1.0"
    assert lines[2].startswith("vekt renders on one OpenCL device a process, and this one "
                               "already renders on pthread"), lines[2]
    result = run_python("""
        import vekt
        print(vekt.device())
    """, VEKT_OPENCL_DEVICE="pthread", **two)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("pthread"), result.stdout


def test_without_devices_a_choice_is_refused():
    result = run_python("""
        import vekt
        print(vekt.devices(), vekt.device())
        for choice in (0, "pthread"):
            try:
                vekt.Effect("TimeSlice", device=choice)
            except ValueError as error:
                print(error)
    """, OCL_ICD_VENDORS="/nonexistent")
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0] == "[] None"
    assert lines[1] == "device=0 is no device's index; the devices are: none"
    assert lines[2].endswith("this machine has no OpenCL device with image support")

/* Host-specific descriptor property of the hosts our effects are made for. */
#ifndef OPENFX_CORVANE_H
#define OPENFX_CORVANE_H

/* Descriptor, int: 1 marks the effect as hidden from the user's effect browser. */
#define kOfxCorvaneImageEffectHidden "OfxCorvaneImageEffectHidden"

#endif

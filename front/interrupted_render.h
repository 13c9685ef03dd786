// A render ended by a signal says so, and how many of its frames are written whole, before the
// program ends as the signal would.
#pragma once

namespace vekt::front {

// Puts the message on the signals that end the program, except those ignored when it started
// (as under nohup). Called in main before any other handler is put on them, so that the
// others (which remove pending partial files) run first and then hand the signal on to it.
void sayWhenInterrupted();

// What the message tells: a render of `frames` frames has started; one more is whole.
void renderStarting(int frames);
void frameWhole();

}  // namespace vekt::front

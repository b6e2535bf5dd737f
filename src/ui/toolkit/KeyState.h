#pragma once
// Whether a key is down at this moment, asked of the X server.
//
// JUCE keeps its own key state from the events it has read. X11 repeats a
// held key as a release and a press with the same time; JUCE takes the
// release for a repeat only when the press is already waiting, so now and
// then (more often on a busy machine) a held key seems to be let go for an
// instant. For the keyboard jog that instant clears the step, and a held
// step key steps again; for a held Backspace that emptied a text box, the
// next repeat would run the Pause. The server's key vector shows the key
// down throughout.

namespace KeyState
{

// JUCE key code (juce::KeyPress::getKeyCode). Message thread; one short
// exchange with the server. Without a server connection: JUCE's own state.
bool IsKeyDown(int keyCode);

} // namespace KeyState

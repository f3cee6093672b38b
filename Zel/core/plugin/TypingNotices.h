// How often the user's typing is told to one contact. The chat window reports every change of the
// composer and every end of typing; a network wants one "typing" notice per stretch of a few
// seconds, and an end only after a "typing" it ends.
#pragma once

namespace TypingNotices {

// Whether a notice goes out at now (Unix seconds), given when the last "typing" notice went out
// (0: none since the last end): a "typing" when none went out in the three seconds before, so at
// most one in any four seconds; an end only when a "typing" went before it.
inline bool Due(unsigned lastBegun, unsigned now, bool stopped)
{
    return stopped ? lastBegun != 0 : lastBegun + 3 < now;
}

}  // namespace TypingNotices

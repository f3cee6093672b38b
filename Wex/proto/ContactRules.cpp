/*
 * Decides from the server list and the privacy mode whether a contact may see the account, and
 * passes the typing-notice decision on to TypingNotices.
 */
#include "Wex/proto/ContactRules.h"

#include "Zel/core/plugin/TypingNotices.h"

namespace Wex {

bool IsVisibleTo(const ServerList& list, const ServerListItem* item, int privacyMode)
{
    if (!item) return false;
    const bool inList = item->GroupId != 0;
    PrivacyMembership membership;
    // Outside a group, membership is not looked up; modes 3 to 5 then give false.
    if (inList) membership = list.GetPrivacyMembership(item->Name);
    switch (privacyMode) {
    case 2: return false;
    case 3: return inList && membership.visible;
    case 4: return inList && !membership.invisible;
    case 5: return inList;
    default: return true;
    }
}

bool TypingNoticeDue(const ServerListItem& item, unsigned now, bool stopped)
{
    return TypingNotices::Due(item.LastTypingSent, now, stopped);
}

} // namespace Wex

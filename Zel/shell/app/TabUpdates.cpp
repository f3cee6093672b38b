/*
 * Merges changes into one slot per contact, and lets a single message to the window stand for
 * everything put until Take empties the list.
 */
#include "Zel/shell/app/TabUpdates.h"

bool TabUpdates::PutIcons(int contact, const CZELArray<int>& icons)
{
    std::lock_guard<std::mutex> hold(lock);
    TabUpdate& update = WaitingFor(contact);
    update.icons = icons;
    update.hasIcons = true;
    return Tell();
}

bool TabUpdates::PutCaption(int contact, const CZELString& caption)
{
    std::lock_guard<std::mutex> hold(lock);
    TabUpdate& update = WaitingFor(contact);
    update.caption = caption;
    update.hasCaption = true;
    return Tell();
}

void TabUpdates::Forget(int contact)
{
    std::lock_guard<std::mutex> hold(lock);
    auto found = byContact.find(contact);
    if (found == byContact.end()) return;
    // The slot is blanked, not erased: byContact holds positions in waiting, and erasing would
    // shift the later ones. Take therefore can return entries with neither flag set, which the
    // reader must skip.
    waiting[found->second] = TabUpdate();
    byContact.erase(found);
}

std::vector<TabUpdate> TabUpdates::Take()
{
    std::lock_guard<std::mutex> hold(lock);
    std::vector<TabUpdate> taken;
    taken.swap(waiting);
    byContact.clear();
    // Cleared under the same lock as the swap, so a Put arriving just afterwards asks for a new
    // message.
    told = false;
    return taken;
}

void TabUpdates::NotTold()
{
    std::lock_guard<std::mutex> hold(lock);
    told = false;
}

TabUpdate& TabUpdates::WaitingFor(int contact)
{
    auto found = byContact.find(contact);
    if (found != byContact.end()) return waiting[found->second];
    waiting.emplace_back();
    waiting.back().contact = contact;
    byContact.emplace(contact, waiting.size() - 1);
    return waiting.back();
}

bool TabUpdates::Tell()
{
    const bool tell = !told;
    told = true;
    return tell;
}

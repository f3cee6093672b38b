// TabUpdates: what the chat tabs are to show of their contacts (pictures, names), kept by the queue
// "GUI" until the window's thread takes it. Only the newest of each contact waits, so a contact
// whose status changes a hundred thousand times costs the window a few messages, and the queue
// never waits on the window.
#pragma once

#include "ZELCommon/ZELArray.h"
#include "ZELCommon/ZELString.h"

#include <mutex>
#include <unordered_map>
#include <vector>

struct TabUpdate {
    int contact = 0;
    bool hasIcons = false;
    CZELArray<int> icons;
    bool hasCaption = false;
    CZELString caption;
};

class TabUpdates {
public:
    // Each true when the window is to be told: nothing was waiting for it.
    bool PutIcons(int contact, const CZELArray<int>& icons);
    bool PutCaption(int contact, const CZELString& caption);
    // The contact is gone: nothing of his is shown any more.
    void Forget(int contact);
    // What waits, in the order the contacts first changed; the next Put tells the window again.
    std::vector<TabUpdate> Take();
    // The window could not be told: the next Put tries again.
    void NotTold();

private:
    // The contact's waiting update, made when none waits; under the lock.
    TabUpdate& WaitingFor(int contact);
    // Whether the window is to be told now; under the lock.
    bool Tell();

    std::mutex lock;
    std::vector<TabUpdate> waiting;
    std::unordered_map<int, size_t> byContact;
    bool told = false;
};

// A bus that also writes down, in the order they are made, the status notices accounts post and the
// contact list's events as they are fired: what a plug-in tells first, whichever queue each then
// goes through. It writes only while recording is on.
#pragma once

#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/core/bus/ServicesManager.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace BusTest {

class NoticeOrderBus : public Services::CServicesManager {
public:
    // "status N" for an ACC_STATUS_CHANGED of status N, "list C" for the contact list's event C.
    typedef std::string Notice;

    static Notice Status(int status) { return "status " + std::to_string(status); }
    static Notice ListEvent(int code) { return "list " + std::to_string(code); }

    void Record(bool on)
    {
        std::lock_guard<std::mutex> hold(mutex);
        recording = on;
        notices.clear();
    }

    std::vector<Notice> Notices()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return notices;
    }

    // The place of the first notice, or -1.
    int IndexOf(const Notice& notice)
    {
        std::vector<Notice> all = Notices();
        std::vector<Notice>::const_iterator found = std::find(all.begin(), all.end(), notice);
        return found == all.end() ? -1 : int(found - all.begin());
    }

    int SendMessage(int queue, const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2,
                    bool wait) override
    {
        if (code == ACC_STATUS_CHANGED)
            if (CAccountStatusPayload* status = dynamic_cast<CAccountStatusPayload*>(p2)) Note(Status(status->entry.status));
        return CServicesManager::SendMessage(queue, msgClass, code, p1, p2, wait);
    }

    int RegisterEvent(const ZEL_GUID& eventClass, int code) override
    {
        const int id = CServicesManager::RegisterEvent(eventClass, code);
        if (id && eventClass == GUID_CONTACT_LIST_DATA) {
            std::lock_guard<std::mutex> hold(mutex);
            listEvents[id] = code;
        }
        return id;
    }

    int FireEvent(int eventId, CRefObject* p1, CRefObject* p2, bool wait) override
    {
        int code = 0;
        {
            std::lock_guard<std::mutex> hold(mutex);
            std::map<int, int>::const_iterator found = listEvents.find(eventId);
            if (found != listEvents.end()) code = found->second;
        }
        if (code) Note(ListEvent(code));
        return CServicesManager::FireEvent(eventId, p1, p2, wait);
    }

private:
    void Note(const Notice& notice)
    {
        std::lock_guard<std::mutex> hold(mutex);
        if (recording) notices.push_back(notice);
    }

    std::mutex mutex;
    bool recording = false;
    std::map<int, int> listEvents;  // event id -> the contact list's code
    std::vector<Notice> notices;
};

}  // namespace BusTest

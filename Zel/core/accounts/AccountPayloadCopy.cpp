/*
 * Rebuilds a payload as a new object by testing its run-time type against a fixed list and handing
 * its fields to the matching constructor or helper. The source is only read, so whatever reference
 * the caller holds on it stays the caller's.
 */
#include "Zel/core/accounts/AccountPayloadCopy.h"

#include "Zel/core/accounts/ManagerPayloads.h"

#include <new>

namespace AccountPayloads {

CRefObject* OwnCopy(CRefObject* payload)
{
    if (!payload) return nullptr;
    // A class derived from CRefValue matches here too: only its value is carried over, not what
    // the derived class adds.
    if (auto* p = dynamic_cast<CRefValue*>(payload)) return NewValue(p->value);
    if (auto* p = dynamic_cast<CStringPayload*>(payload)) return NewStringPayload(p->text);
    if (auto* p = dynamic_cast<CStringPairPayload*>(payload))
        return new (std::nothrow) CStringPairPayload(p->link, p->text);
    if (auto* p = dynamic_cast<CAccountStatusPayload*>(payload))
        return new (std::nothrow) CAccountStatusPayload(p->entry);
    if (auto* p = dynamic_cast<CArrayPayload*>(payload)) return new (std::nothrow) CArrayPayload(p->images);
    if (auto* p = dynamic_cast<CIconSetPayload*>(payload))
        return new (std::nothrow) CIconSetPayload(p->index, p->images);
    if (auto* p = dynamic_cast<CTimerPayload*>(payload))
        return new (std::nothrow) CTimerPayload(p->due, p->callback, p->context);
    if (auto* p = dynamic_cast<CSearchResultPayload*>(payload)) return new (std::nothrow) CSearchResultPayload(p->row);
    return nullptr;
}

}  // namespace AccountPayloads

// Where a moved account goes in a list that shows accounts in the protocols manager's order. The
// manager's move event gives the account's index in its own order, and that order may still hold an
// account the list has let go: the manager removes an account on its own queue, after it told the
// lists. So a list places the account before the first account it holds that follows the moved one
// in the manager's order, whatever the index says.
#pragma once

#include "Zel/core/accounts/IProtocolsManager.h"

#include <algorithm>
#include <vector>

inline std::vector<unsigned> ManagerAccountOrder(IProtocolsManager* manager)
{
    std::vector<unsigned> order;
    for (int i = 0; manager && i < manager->GetAccountCount(); ++i)
        if (unsigned id = manager->GetAccountId(unsigned(i))) order.push_back(id);
    return order;
}

// The index among held without moved at which moved goes; -1 when either does not hold it.
inline int PlaceOfMovedAccount(const std::vector<unsigned>& held, const std::vector<unsigned>& managerOrder,
                               unsigned moved)
{
    auto inOrder = std::find(managerOrder.begin(), managerOrder.end(), moved);
    if (inOrder == managerOrder.end() || std::find(held.begin(), held.end(), moved) == held.end()) return -1;
    std::vector<unsigned> others;
    for (unsigned account : held)
        if (account != moved) others.push_back(account);
    for (auto next = inOrder + 1; next != managerOrder.end(); ++next) {
        auto at = std::find(others.begin(), others.end(), *next);
        if (at != others.end()) return int(at - others.begin());
    }
    return int(others.size());
}

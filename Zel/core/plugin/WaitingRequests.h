// The requests of one connection that wait for the server's answer, oldest first, and never more of
// them than a bound: a new one takes the place of the one left unanswered longest, so a server that
// answers none cannot grow the table without end. An answer finds its requests by a test of the
// caller's (a sequence, a request id); more than one may answer to the same test.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <iterator>
#include <utility>
#include <vector>

template <typename Entry>
class WaitingRequests {
public:
    explicit WaitingRequests(size_t bound) : bound(bound) {}

    void Add(Entry entry)
    {
        if (bound == 0) return;
        if (entries.size() >= bound) entries.pop_front();
        entries.push_back(std::move(entry));
    }

    template <typename Match>
    bool Any(Match match) const
    {
        return std::any_of(entries.begin(), entries.end(), match);
    }

    // The oldest entry that matches, left waiting; null when none does.
    template <typename Match>
    const Entry* Find(Match match) const
    {
        auto found = std::find_if(entries.begin(), entries.end(), match);
        return found == entries.end() ? nullptr : &*found;
    }

    // The oldest entry that matches, taken out; false when none does.
    template <typename Match>
    bool TakeFirst(Match match, Entry& out)
    {
        auto found = std::find_if(entries.begin(), entries.end(), match);
        if (found == entries.end()) return false;
        out = std::move(*found);
        entries.erase(found);
        return true;
    }

    // The oldest entry that matches, dropped: its answer has come; false when none does.
    template <typename Match>
    bool RemoveFirst(Match match)
    {
        auto found = std::find_if(entries.begin(), entries.end(), match);
        if (found == entries.end()) return false;
        entries.erase(found);
        return true;
    }

    // Every entry that matches, oldest first, taken out.
    template <typename Match>
    std::vector<Entry> TakeAll(Match match)
    {
        std::vector<Entry> taken;
        auto split = std::stable_partition(entries.begin(), entries.end(),
                                           [&](const Entry& e) { return !match(e); });
        std::move(split, entries.end(), std::back_inserter(taken));
        entries.erase(split, entries.end());
        return taken;
    }

    void Clear() { entries.clear(); }
    size_t Size() const { return entries.size(); }
    size_t Bound() const { return bound; }
    typename std::deque<Entry>::const_iterator begin() const { return entries.begin(); }
    typename std::deque<Entry>::const_iterator end() const { return entries.end(); }

private:
    size_t bound;
    std::deque<Entry> entries;
};

// utility::CStream: an ordered sequence of named values of any type, the parameters and answers of
// the telegram functions. Functions read their parameters by position (the names are labels only).
#pragma once

#include <boost/any.hpp>

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/String.h"

namespace utility {

class CStream {
public:
    void Add(const CString& name, boost::any value) { m_entries.emplace_back(name, std::move(value)); }

    size_t GetCount() const { return m_entries.size(); }
    bool IsEmpty() const { return m_entries.empty(); }
    void RemoveAll() { m_entries.clear(); }

    // The entry at `index`; an index outside the stream throws std::out_of_range.
    const CString& NameAt(size_t index) const { return m_entries.at(index).first; }
    const boost::any& ValueAt(size_t index) const { return m_entries.at(index).second; }

    // The value at `index` when it holds a T, else null (also for an index outside the stream).
    template <class T>
    const T* Find(size_t index) const {
        return index < m_entries.size() ? boost::any_cast<T>(&m_entries[index].second) : nullptr;
    }

private:
    std::vector<std::pair<CString, boost::any>> m_entries;
};

}  // namespace utility

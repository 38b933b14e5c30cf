// CArray: MFC's growable array template, as the shared records of the service client hold their
// lists. TYPE is the element; ARG_TYPE, the type MFC passes elements as, is part of the array's type
// only: elements are taken as const references or moved, so a temporary can be added (MSVC binds
// temporaries to MFC's non-const reference parameters, g++ does not). Sizes and indexes are INT_PTR as
// in MFC. An index outside the array throws std::out_of_range (MFC throws an invalid-argument
// exception there) instead of reading past the end.
#pragma once

#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/Types.h"

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
public:
    CArray() = default;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(items_.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return items_.empty(); }

    // New elements are value-initialised; growBy is accepted for MFC's signature and not needed.
    void SetSize(INT_PTR newSize, INT_PTR growBy = -1) {
        (void)growBy;
        if (newSize < 0) throw std::out_of_range("CArray::SetSize");
        items_.resize(static_cast<size_t>(newSize));
    }
    void FreeExtra() { items_.shrink_to_fit(); }
    void RemoveAll() { items_.clear(); }

    const TYPE& GetAt(INT_PTR index) const { return items_.at(Checked(index)); }
    TYPE& GetAt(INT_PTR index) { return items_.at(Checked(index)); }
    TYPE& ElementAt(INT_PTR index) { return items_.at(Checked(index)); }
    const TYPE& operator[](INT_PTR index) const { return GetAt(index); }
    TYPE& operator[](INT_PTR index) { return GetAt(index); }
    void SetAt(INT_PTR index, const TYPE& element) { items_.at(Checked(index)) = element; }
    // Grows the array (value-initialised elements) when index is past the end.
    void SetAtGrow(INT_PTR index, const TYPE& element) {
        size_t at = Checked(index);
        if (at >= items_.size()) items_.resize(at + 1);
        items_[at] = element;
    }

    const TYPE* GetData() const { return items_.data(); }
    TYPE* GetData() { return items_.data(); }

    // Appends one element and returns its index.
    INT_PTR Add(const TYPE& element) {
        items_.push_back(element);
        return GetUpperBound();
    }
    INT_PTR Add(TYPE&& element) {
        items_.push_back(std::move(element));
        return GetUpperBound();
    }
    // Appends every element of `other` and returns the index of the first one appended.
    INT_PTR Append(const CArray& other) {
        INT_PTR first = GetSize();
        items_.insert(items_.end(), other.items_.begin(), other.items_.end());
        return first;
    }
    void Copy(const CArray& other) {
        if (this != &other) items_ = other.items_;
    }
    // Inserts `count` copies at `index`; an index at or past the end appends (MFC grows the array).
    void InsertAt(INT_PTR index, const TYPE& element, INT_PTR count = 1) {
        size_t at = Checked(index);
        if (count < 0) throw std::out_of_range("CArray::InsertAt");
        if (at > items_.size()) items_.resize(at);
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<size_t>(count), element);
    }
    void RemoveAt(INT_PTR index, INT_PTR count = 1) {
        size_t at = Checked(index);
        if (count < 0 || at + static_cast<size_t>(count) > items_.size()) throw std::out_of_range("CArray::RemoveAt");
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at),
                     items_.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(count)));
    }

    // Range-for over the elements.
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    static size_t Checked(INT_PTR index) {
        if (index < 0) throw std::out_of_range("CArray index");
        return static_cast<size_t>(index);
    }

    std::vector<TYPE> items_;
};

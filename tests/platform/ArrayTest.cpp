/*
 * Checks CArray by running one list of texts through a chain of changes, where each expected size
 * and index depends on the calls before it. A second list, of ints, checks that refused indexes
 * throw and leave the contents as they were.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Array.h"
#include "platform/String.h"

TEST(ArrayTest, GrowsAndShrinksAsMfcDoes) {
    CArray<CString, CString&> list;
    CString a = u"a", b = u"b", c = u"c";
    EXPECT_EQ(list.Add(a), 0);
    EXPECT_EQ(list.Add(c), 1);
    list.InsertAt(1, b);
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list[1], u"b");
    EXPECT_EQ(list.GetUpperBound(), 2);

    CArray<CString, CString&> more;
    more.Add(a);
    // Append returns the index of the first element it added, here the old size.
    EXPECT_EQ(list.Append(more), 3);
    EXPECT_EQ(list.GetCount(), 4);

    list.RemoveAt(0, 2);
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list[0], u"c");

    list.SetAtGrow(4, b);  // grows with empty texts
    ASSERT_EQ(list.GetSize(), 5);
    EXPECT_TRUE(list[2].IsEmpty());
    EXPECT_EQ(list[4], u"b");

    // From size 5, indexes 5 and 6 are filled and c lands at 7, giving 8.
    list.InsertAt(7, c);  // past the end: grows, then inserts
    EXPECT_EQ(list.GetSize(), 8);
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
}

TEST(ArrayTest, IndexesOutsideTheArrayAreRefused) {
    CArray<int, int&> list;
    int one = 1;
    list.Add(one);
    EXPECT_THROW(list.GetAt(1), std::out_of_range);
    EXPECT_THROW(list[-1], std::out_of_range);
    EXPECT_THROW(list.SetAt(3, one), std::out_of_range);
    EXPECT_THROW(list.RemoveAt(0, 2), std::out_of_range);
    EXPECT_THROW(list.RemoveAt(1), std::out_of_range);
    EXPECT_THROW(list.SetSize(-1), std::out_of_range);
    EXPECT_EQ(list.GetSize(), 1);
    EXPECT_EQ(list[0], 1);
}

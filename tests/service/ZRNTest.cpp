/*
 * Exercises the process-wide service records through ReadServiceRecords and WriteServiceRecords,
 * which hand the records to a lambda. One test writes several records in a single call and reads
 * them back, the other sets a writer thread against a reader. Both finish by writing
 * default-constructed records, since the state outlives a test and would leak into the next.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "service/ZRN.h"

TEST(ZRNTest, TheRecordsAreOneObjectEachForTheWholeProcess) {
    EXPECT_EQ(&ZRN::GetServiceInfo(), &ZRN::GetServiceInfo());
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) {
        records.info.pid = u"PLNX";
        records.files.ver = u"20240101";
        records.trees.ver = u"7";
    });
    auto [pid, files, trees] = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        return std::make_tuple(records.info.pid, records.files.ver, records.trees.ver);
    });
    EXPECT_EQ(pid, u"PLNX");
    EXPECT_EQ(files, u"20240101");
    EXPECT_EQ(trees, u"7");
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) {
        records.info = ZRN::_ZRN();
        records.files = ZRN::PatchFileList();
        records.trees = ZRN::AATreeList();
    });
}

// A worker fills two lists in one write while the UI thread reads them: a reader never sees one list
// ahead of the other.
TEST(ZRNTest, ReadersSeeEachWriteWhole) {
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            // Each pass grows both lists by one inside a single write, so their sizes are equal
            // between writes. A read let in between the two Add calls would find, say, 5 servers
            // and 4 URLs.
            ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) {
                ZRN::_ip_port server;
                server.host = u"q1";
                server.port = i;
                records.info.message_servers.Add(server);
                records.info.cdn_urls.Add(CString(u"https://cdn"));
            });
        }
        done = true;
    });
    bool consistent = true;
    while (!done) {
        consistent &= ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
            return records.info.message_servers.GetSize() == records.info.cdn_urls.GetSize();
        });
    }
    writer.join();
    EXPECT_TRUE(consistent);
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) { records.info = ZRN::_ZRN(); });
}

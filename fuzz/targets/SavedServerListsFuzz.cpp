// The saved server lists ("SYS\SET\SBKIP.ini", section "ZRN"), read at every start: as the start of the
// queued channel takes its message server from them, as the HTTPS service information loads them
// beside what the record holds, and saved back and read again.
//
// What must hold: the queued channel always has a message server with a host and a port; loading the
// saved lists a second time adds nothing; and lists saved and read back, then saved and read again,
// come back the same (the first round may lose what the file's ANSI code page cannot spell; and the
// cipher's padding, sixteen bytes 0x10 at most, takes as many U+0010 off the end of the text each time,
// so lists that hold U+0010 are left out of that check).
//
// Input (fuzz::ExpandedText): a choice byte, then either the file's bytes (bit 1) or the API server list
// and the message server list, cut at the first line break, written as the encrypted keys "tf1" and
// "qdn1" (bit 0) or as the older plain "tf" and "qdn". The text is its first MiB: the program writes the
// file itself, lists of 4,096 entries of at most kMaxServerEntryLength characters (ServerLists.h), and
// 1 MiB holds 4,096 entries of 256 bytes, near that longest entry. Lists of 32 MiB (the most one answer
// could give before the entry bound), read, decrypted and split in turn, cost the fuzz build 30 s;
// their cost is linear in their length.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/SecretCipher.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Profile.h"
#include "service/ServerLists.h"
#include "service/ZRN.h"

namespace {

constexpr char kFile[] = "SYS/SET/SBKIP.ini";
constexpr size_t kMaxFileTextBytes = size_t{1} << 20;

struct Lists {
    std::vector<CString> api;
    std::vector<ZRN::_ip_port> message;

    bool operator==(const Lists& other) const {
        if (api != other.api || message.size() != other.message.size()) return false;
        for (size_t i = 0; i < message.size(); ++i) {
            const ZRN::_ip_port& a = message[i];
            const ZRN::_ip_port& b = other.message[i];
            if (a.host != b.host || a.port != b.port || a.location != b.location || a.conn_type != b.conn_type)
                return false;
        }
        return true;
    }
};

Lists HeldLists() {
    return ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        Lists lists;
        for (INT_PTR i = 0; i < records.info.api_servers.GetSize(); ++i)
            lists.api.push_back(records.info.api_servers[i]);
        for (INT_PTR i = 0; i < records.info.message_servers.GetSize(); ++i)
            lists.message.push_back(records.info.message_servers[i]);
        return lists;
    });
}

// The saved lists as a start of the HTTPS service information reads them: into empty lists.
Lists LoadIntoEmptyLists() {
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) {
        records.info.api_servers.RemoveAll();
        records.info.message_servers.RemoveAll();
    });
    LoadBackupServerLists();
    return HeldLists();
}

std::string SavedValue(std::string_view list, bool encrypted) {
    const CString text = CString::FromUtf8(list);
    return (encrypted ? EncryptString(text) : text).ToUtf8();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::ProgramFolder();
    // The file is read as at a start, when it was written long before: its parse is kept while the file
    // is the same one, not made again for each key read from a file written a moment ago.
    platform::SetProfileFilesSettledForTesting(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string storage;
    fuzz::InputReader input(data, size);
    const uint8_t choice = input.Byte();
    const std::string_view rest = input.Rest();
    const std::string_view text =
        fuzz::ExpandedText(reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), kMaxFileTextBytes, storage)
            .substr(0, kMaxFileTextBytes);
    if (choice & 2) {
        fuzz::WriteProgramFile(kFile, text);
    } else {
        const std::vector<std::string_view> lists = fuzz::Split(text, "\n", 2);
        const bool encrypted = choice & 1;
        std::string file = "[ZRN]\r\n";
        file += std::string(encrypted ? "tf1=" : "tf=") + SavedValue(lists[0], encrypted) + "\r\n";
        if (lists.size() > 1)
            file += std::string(encrypted ? "qdn1=" : "qdn=") + SavedValue(lists[1], encrypted) + "\r\n";
        fuzz::WriteProgramFile(kFile, file);
    }

    ResetServerListStateForTesting();
    LoadMessageServerList();
    const ZRN::_ip_port current = GetCurrentMessageServer();
    if (current.host.IsEmpty() || current.port <= 0) fuzz::Fail("the queued channel has no message server");

    const Lists loaded = LoadIntoEmptyLists();
    LoadBackupServerLists();
    if (!(HeldLists() == loaded)) fuzz::Fail("loading the saved lists again added entries");

    SaveBackupServerLists();
    const Lists first = LoadIntoEmptyLists();
    for (const CString& api : first.api) {
        if (api.Find(u'\x10') >= 0) return 0;
    }
    SaveBackupServerLists();
    if (!(LoadIntoEmptyLists() == first)) fuzz::Fail("saved lists read back, saved and read again changed");
    return 0;
}

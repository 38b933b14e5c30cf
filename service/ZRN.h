// The service-information record ZRN::_ZRN and the two update lists beside it. The service client
// fills them during the update steps and the logins; both plug-in modules receive ZRN::_ZRN by
// reference and read its members in place. The member order and every member's type are therefore
// part of the plug-in interface: no member may be added, removed, reordered or given another type,
// including the members the shell never uses.
//
// Threads: the records are written by worker callbacks and read by the UI thread and the modules.
// Every access goes through the process-wide service-records lock (ReadServiceRecords /
// WriteServiceRecords below): writers hold it only while they apply an answer they have already
// received and parsed, never across a request, and never while they call out.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "platform/Array.h"
#include "platform/String.h"

namespace ZRN {

// One announcement of the HTTPS service information.
struct _announcement {
    char16_t type = 0;      // first character of "type"; 0 when it is empty or missing
    char16_t occasion = 0;  // first character of "occasion"; 0 when it is empty or missing
    CString title;
    CString url;
    CString sd;  // start date text
    CString ed;  // end date text
};

// Application source: two plain words, kept for the layout only (never filled).
struct _appsource {
    int32_t word1 = 0;
    int32_t word2 = 0;
};

// One server: host, port, server-location code ("sl") and connection-type code ("ct"). A field that
// the source of an entry does not give is 0.
struct _ip_port {
    CString host;
    int port = 0;
    int location = 0;
    int conn_type = 0;
};

struct _trade_server {
    CString name;
    CArray<_ip_port, _ip_port&> servers;
};

struct _quote_server {
    CString host;
    int port = 0;
};

// A kind of quote server with its servers (never filled).
struct _quote_serverKind {
    CString name;
    CArray<_quote_server, _quote_server&> servers;
};

// Key token: three texts (never filled).
struct _KeyToken {
    CString text1;
    CString text2;
    CString text3;
};

// One announcement of the message channel (members of the same names in the answer).
struct _notice {
    CString id;
    CString t;
    CString p;  // "1" shown once a day, "3" read as soon as listed
    CString k;
    CString c;  // "2" not listed again once read
    CString sdt;
};

struct _ZRN {
    // The newest application version from the service information.
    CString app_ver;
    CString app_vn;
    CString app_url;
    int app_enforce = 0;  // 1 when "enforce" is "Y" or "y"
    CString app_desc;
    CString os_name;  // the OS name of the client identity
    CString disclaimer_id;
    CString disclaimer_title;
    CString disclaimer_content;  // URL-decoded
    CArray<_announcement, _announcement&> announcements;
    CArray<_appsource, _appsource&> app_sources;  // never filled
    CArray<_trade_server, _trade_server&> trade_servers;
    CArray<_quote_server, _quote_server&> quote_servers;               // servers of kind "KELP"
    CArray<_quote_serverKind, _quote_serverKind&> quote_server_kinds;  // never filled
    CArray<CString, CString&> api_servers;                             // HTTPS API bases ("tf")
    CArray<_ip_port, _ip_port&> message_servers;                       // "qdn"
    CArray<_KeyToken, _KeyToken&> key_tokens;                          // never filled
    CArray<CString, CString&> cdn_urls;                                // download bases of update files
    CArray<CString, CString&> news_urls;
    CArray<_ip_port, _ip_port&> ai_servers;
    CArray<_ip_port, _ip_port&> login_servers;  // Tolm login servers
    std::vector<_ip_port> hwz_servers;
    std::vector<CString> orba_list;
    std::vector<CString> ex_list;
    // Never filled; its address is the opaque context of the login-server socket.
    std::vector<CString> spare_texts;
    std::vector<_notice> notice_list;  // announcements of the message channel
    // The member-token and key-token texts "t", "d", "k", "sdt" and "url".
    CString t;
    CString d;
    CString k;
    CString sdt;
    CString url;
    int api_server_index = 0;
    int login_server_index = 0;
    int trade_server_index = 0;
    int quote_server_index = 0;
    CString server_location;
    CString spare_text;  // never used
    // Member login data.
    CString uid;
    CString token;
    CString member_token;  // "vornel_token"
    CString mem;
    // Client identity.
    CString pid;  // product code
    CString app_key;
    CString login_id;
    CString mac_text;
    CString hid;
    CString computer_key;
    int member_login_way = 0;           // read by the member centre; the shell never writes it
    std::vector<CString> spare_vector;  // never used
    std::map<int, CString> authority;   // "mid" to "push"
    CString trade_login_text;
};

// The update file list of the file-list operations.
struct PatchFileList {
    struct FileInfo {
        CString name;
        CString ver;
    };
    CString path;  // download path of the program files
    CString ver;   // version of the list
    CArray<FileInfo, FileInfo&> list;
};

// The product-tree list of the tree operations.
struct AATreeList {
    struct AATreeInfo {
        CString treeID;
        CString func;
        CString type;
        CString ver;
        CString fileName;
    };
    CString path;
    CString ver;
    CArray<AATreeInfo, AATreeInfo&> list;
};

// The process-wide records. They are created on first use and live until the process ends (never
// destroyed, so a worker that is still running at exit never touches a destroyed record). Reach them
// through the lock below; the references are for the plug-in exports, which hand the record over.
_ZRN& GetServiceInfo();
PatchFileList& GetPatchFileList();
AATreeList& GetAATreeList();

// The lock of the three records: shared for readers, exclusive for writers. Never nested, never held
// while another lock of the service client is taken or while a request runs.
std::shared_mutex& ServiceRecordsMutex();

// The three records as one view for the helpers below.
struct ServiceRecords {
    _ZRN& info;
    PatchFileList& files;
    AATreeList& trees;
};
struct ConstServiceRecords {
    const _ZRN& info;
    const PatchFileList& files;
    const AATreeList& trees;
};

// Runs `reader(const ConstServiceRecords&)` under the shared lock and returns its result; readers
// copy what they need out of it.
template <class F>
auto ReadServiceRecords(F&& reader) {
    std::shared_lock lock(ServiceRecordsMutex());
    const ConstServiceRecords records{GetServiceInfo(), GetPatchFileList(), GetAATreeList()};
    return std::forward<F>(reader)(records);
}

// Runs `writer(const ServiceRecords&)` under the exclusive lock and returns its result.
template <class F>
auto WriteServiceRecords(F&& writer) {
    std::unique_lock lock(ServiceRecordsMutex());
    const ServiceRecords records{GetServiceInfo(), GetPatchFileList(), GetAATreeList()};
    return std::forward<F>(writer)(records);
}

}  // namespace ZRN

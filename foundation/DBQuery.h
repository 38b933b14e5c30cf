// The encrypted settings tables ("function_dic.ini", "switch.ini", "color.ini" in "SYS\UPDATE") and
// their typed, read-only queries. A table file is the AES-128-CBC encryption (PKCS#7 padding) of a
// UTF-8 text: one record a line, fields separated by "|", the record id first. A query decrypts its
// file on first use and keeps the records by id, the first line of an id winning.
//
// A table that does not decrypt, a line with too few fields and an empty line are reported in the
// log (written once the log runs); the table then holds what could be read.
#pragma once

#include <boost/any.hpp>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "foundation/TypeInfoOrder.h"
#include "platform/String.h"

namespace dbquery {

using FieldQueue = std::deque<boost::any>;

// Base of every query: the table's file name and whether it was loaded.
class IQuery {
public:
    explicit IQuery(std::string fileName) : m_fileName(std::move(fileName)) {}
    virtual ~IQuery() = default;

    // Turns the fields of one line (the id first; as many as the table needs) into a record.
    virtual boost::any ParseRecord(FieldQueue& fields) = 0;

    const std::string& GetFileName() const { return m_fileName; }

    std::string m_fileName;
    bool m_loaded = false;
};

// A query over records of type T, kept by id in ascending order.
template <class T>
class CQueryBase : public std::map<unsigned int, T>, public IQuery {
public:
    using Record = T;
    using IQuery::IQuery;
};

struct CSwitchData {
    CString m_name;
    bool m_enabled = false;
    CString m_key;
};

struct CColorData {
    CString m_theme1Color;
    CString m_theme2Color;
    CString m_name;
};

struct CFunctionDicItem {
    // The id of an item whose last text is empty: the allocator gives it none.
    static constexpr unsigned int kNoId = 0xFFFFFFFFu;

    CString m_first;
    CString m_second;
    int m_number = 0;
    std::vector<CString> m_list;
    unsigned int m_id = kNoId;
    CString m_last;
};

struct CFunctionDicData {
    static constexpr int kItemCount = 5;

    CString m_name;
    std::vector<CFunctionDicItem> m_items;
};

class CSwitchQuery : public CQueryBase<CSwitchData> {
public:
    static constexpr size_t kFieldCount = 4;  // id, name, flag, key
    using CQueryBase::CQueryBase;
    boost::any ParseRecord(FieldQueue& fields) override;
};

class CColorQuery : public CQueryBase<CColorData> {
public:
    static constexpr size_t kFieldCount = 4;  // id, theme-1 colour, theme-2 colour, name
    using CQueryBase::CQueryBase;
    boost::any ParseRecord(FieldQueue& fields) override;
};

class CFunctionDicQuery : public CQueryBase<CFunctionDicData> {
public:
    static constexpr size_t kFieldCount = 2 + 5 * CFunctionDicData::kItemCount;  // id, name, five groups

    explicit CFunctionDicQuery(std::string fileName);
    ~CFunctionDicQuery() override;
    boost::any ParseRecord(FieldQueue& fields) override;

    // The next item id: a freed one first, else the next unused number.
    unsigned int AllocateId();

    struct IdAllocator {
        unsigned int m_next = 0;
        std::unordered_set<unsigned int> m_free;
        std::unordered_set<unsigned int> m_used;
    };
    std::unique_ptr<IdAllocator> m_ids;
};

// Owns one query per table type.
class CDBQueryManager {
public:
    // Registers the function dictionary, the switch table and the colour table; reads nothing yet.
    CDBQueryManager();

    // Creates and stores a query of type T for the file; a type already registered keeps its query.
    template <class T>
    void RegisterQuery(const std::string& fileName) {
        std::shared_ptr<IQuery>& slot = FindOrAddQuery(typeid(T));
        if (!slot) slot = std::make_shared<T>(fileName);
    }

    // The map's find-or-insert: the stored query, or an empty pointer for a type just inserted.
    std::shared_ptr<IQuery>& FindOrAddQuery(const std::type_info& type);

    // The registered query of type T, loaded on first use; empty when T is not registered.
    template <class T>
    std::shared_ptr<T> GetQuery();

    // The registered query of type T as it is, without loading it; empty when T is not registered.
    template <class T>
    std::shared_ptr<T> FindRegisteredQuery() const {
        auto it = m_queries.find(&typeid(T));
        return it == m_queries.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    }

    std::map<const std::type_info*, std::shared_ptr<IQuery>, foundation::TypeInfoBefore> m_queries;
};

// The decrypted text of a table file (the whole file, AES-128-CBC with the table key and IV). A file
// that cannot be opened gives an empty text; one that does not decrypt gives an empty text and, when
// `error` is given, what went wrong.
std::string ReadEncryptedFile(const std::string& path, std::string* error = nullptr);

// AES-CBC decryption with the key's and the IV's bytes (a 16-byte key: AES-128), PKCS#7 padding
// removed. On failure the result is empty and `error` (when given) says why.
std::string AesCbcDecryptString(const std::string& cipherText, const std::string& key, const std::string& iv,
                                std::string* error = nullptr);

// The encryption that the tables are made with (used by the local service and by tests).
std::string AesCbcEncryptString(const std::string& plainText, const std::string& key, const std::string& iv);

// Takes the front field off the queue as UTF-8 text; false (and an empty text) when the queue is empty
// or the field is not text.
bool PopTokenAsCString(FieldQueue& fields, CString& out);

// Adds the records of a table's decrypted text to the query, one per line: "\r\n" line ends read as
// "\n"; a line that ends with "|" has an empty last field when it needs one; a line with fewer than
// `fieldCount` fields, or an empty one, is reported and skipped.
// `insert` stores one parsed record unless its id is already there.
void ParseQueryText(IQuery& query, size_t fieldCount, const std::string& text,
                    void (*insert)(IQuery& query, unsigned int id, boost::any&& record));

// The file of a table: "SYS\UPDATE\" and the file name, in the program folder.
CString TableFilePath(const std::string& fileName);

// Reads and decrypts the query's table file; a file that does not decrypt is reported and reads as
// empty.
std::string ReadTableFile(const IQuery& query);

template <class T>
void InsertParsedRecord(IQuery& query, unsigned int id, boost::any&& record) {
    auto& table = static_cast<T&>(query);
    if (table.count(id) != 0) return;  // the first line of an id wins
    table.emplace(id, std::move(*boost::any_cast<typename T::Record>(&record)));
}

// Reads the table file of the query and adds its records (records already there stay), then marks the
// query loaded.
template <class T>
void LoadQueryFile(T& query) {
    ParseQueryText(query, T::kFieldCount, ReadTableFile(query), &InsertParsedRecord<T>);
    query.m_loaded = true;
}

template <class T>
std::shared_ptr<T> CDBQueryManager::GetQuery() {
    std::shared_ptr<T> query = FindRegisteredQuery<T>();
    if (query && !query->m_loaded) LoadQueryFile(*query);
    return query;
}

}  // namespace dbquery

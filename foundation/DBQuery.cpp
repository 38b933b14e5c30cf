/*
 * Reads the encrypted settings tables and turns their lines into typed records. ReadTableFile
 * finds and decrypts a query's file; ParseQueryText then splits the text into lines and fields,
 * lets the query's ParseRecord build a record, and hands it to an insert callback. The ParseRecord
 * methods take fields off the front of a queue, so the order of their calls is the column order of
 * the table. Decryption failures and skipped lines are logged, and parsing continues with the next
 * line.
 */
#include "foundation/DBQuery.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <memory>

#include "foundation/CipherSettings.h"
#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "platform/Paths.h"

namespace dbquery {

namespace {

// atoi with the C library's rules (leading blanks, a sign, digits up to the first other character,
// 0 without digits), saturating at the limits of a 32-bit int as the Windows library does.
int AtoiLike(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping just past 2147483648, the magnitude of INT_MIN, keeps the accumulator far from
        // overflow. "-99999999999" stops at 9999999999 and is then clamped to INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// A field that holds something other than a string reads as empty but is still removed, so the
// fields after it keep their positions. An empty queue also gives an empty string.
std::string PopString(FieldQueue& fields) {
    if (fields.empty()) return std::string();
    std::string text;
    if (const auto* s = boost::any_cast<std::string>(&fields.front())) text = *s;
    fields.pop_front();
    return text;
}

CString PopText(FieldQueue& fields) {
    CString text;
    PopTokenAsCString(fields, text);
    return text;
}

void ReportTableProblem(const std::string& fileName, const CString& what) {
    CString line;
    line.Format(u"[Table]%s %s", CString::FromUtf8(fileName), what);
    foundation::QueueLogLine(line, u'E');
}

}  // namespace

bool PopTokenAsCString(FieldQueue& fields, CString& out) {
    // The output is cleared first, so a failed call does not leave an earlier text in it.
    out.Empty();
    if (fields.empty()) return false;
    const auto* text = boost::any_cast<std::string>(&fields.front());
    bool ok = text != nullptr;
    if (ok) Utf8ToCString(text->c_str(), out);
    fields.pop_front();
    return ok;
}

boost::any CSwitchQuery::ParseRecord(FieldQueue& fields) {
    fields.pop_front();  // the id
    CSwitchData record;
    record.m_name = PopText(fields);
    // Only a positive number switches the entry on: "1" does, while "0", "-1" and "abc" do not.
    record.m_enabled = AtoiLike(PopString(fields)) > 0;
    record.m_key = PopText(fields);
    return record;
}

boost::any CColorQuery::ParseRecord(FieldQueue& fields) {
    // Drops the id, which ParseQueryText has already read. The pop is unconditional, so the queue
    // must not be empty.
    fields.pop_front();
    CColorData record;
    record.m_theme1Color = PopText(fields);
    record.m_theme2Color = PopText(fields);
    record.m_name = PopText(fields);
    return record;
}

CFunctionDicQuery::CFunctionDicQuery(std::string fileName)
    : CQueryBase(std::move(fileName)), m_ids(std::make_unique<IdAllocator>()) {}

CFunctionDicQuery::~CFunctionDicQuery() = default;

// Ids in m_free are used up before m_next advances, and the chosen id moves to m_used so that it
// is in one set at a time.
unsigned int CFunctionDicQuery::AllocateId() {
    unsigned int id;
    if (!m_ids->m_free.empty()) {
        id = *m_ids->m_free.begin();
        m_ids->m_free.erase(m_ids->m_free.begin());
    } else {
        id = m_ids->m_next++;
    }
    m_ids->m_used.insert(id);
    return id;
}

boost::any CFunctionDicQuery::ParseRecord(FieldQueue& fields) {
    fields.pop_front();
    CFunctionDicData record;
    record.m_name = PopText(fields);
    // Each item takes five fields, so a full record has 2 + 5 * kItemCount of them, counting the
    // id and the name. Reading one field more or less here would shift all later items.
    for (int i = 0; i < CFunctionDicData::kItemCount; ++i) {
        CFunctionDicItem item;
        item.m_first = PopText(fields);
        item.m_second = PopText(fields);
        item.m_number = AtoiLike(PopString(fields));
        // This field is itself a list, separated by ";" because "|" already separates the fields.
        for (const std::string& entry : SplitString(PopString(fields), ';')) {
            CString text;
            Utf8ToCString(entry.c_str(), text);
            item.m_list.push_back(text);
        }
        item.m_last = PopText(fields);
        // Only an item with a non-empty last field uses up an id.
        if (!item.m_last.IsEmpty()) item.m_id = AllocateId();
        record.m_items.push_back(std::move(item));
    }
    return record;
}

CDBQueryManager::CDBQueryManager() {
    RegisterQuery<CFunctionDicQuery>("function_dic.ini");
    RegisterQuery<CSwitchQuery>("switch.ini");
    RegisterQuery<CColorQuery>("color.ini");
}

// An unknown type gets an empty slot, and the reference lets the caller fill it in place.
std::shared_ptr<IQuery>& CDBQueryManager::FindOrAddQuery(const std::type_info& type) { return m_queries[&type]; }

namespace {

// Runs the whole text through AES-CBC (PKCS#7 padding), encrypting or decrypting. The key's length
// picks AES-128, -192 or -256; the IV is one block. OpenSSL's cipher, which the program loads anyway,
// rather than a second cryptography library that would load and relocate before the first window.
std::string RunAesCbc(const std::string& input, const std::string& key, const std::string& iv, bool encrypt,
                      std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return std::string();
    };
    const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_cbc()
                               : key.size() == 24 ? EVP_aes_192_cbc()
                               : key.size() == 32 ? EVP_aes_256_cbc()
                                                  : nullptr;
    // Both lengths are checked up front because OpenSSL receives bare pointers and reads as many
    // bytes as the cipher needs.
    if (!cipher) return fail("AES: " + std::to_string(key.size()) + " is not a valid key length");
    if (iv.size() != 16) return fail("AES/CBC: " + std::to_string(iv.size()) + " is not a valid IV length");
    // EVP_CipherUpdate takes its length as an int, and the 16 bytes in reserve leave room for the
    // padding block.
    if (input.size() > static_cast<size_t>(INT_MAX - 16)) return fail("AES/CBC: the text is too long");
    struct ContextDeleter {
        void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> context(EVP_CIPHER_CTX_new());
    // Padding adds 1 to 16 bytes when encrypting, so 32 bytes of text become 48.
    std::string output(input.size() + 16, '\0');
    int written = 0, last = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    if (!context ||
        EVP_CipherInit_ex(context.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                          reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) != 1 ||
        EVP_CipherUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), out + written, &last) != 1) {
        // A text that is not whole blocks, or whose padding is wrong, ends here.
        const unsigned long code = ERR_get_error();
        // Empties this thread's error queue, so that a later OpenSSL call does not find an error
        // left over from here.
        ERR_clear_error();
        char text[256] = "AES/CBC: the text does not decrypt";
        if (code != 0) ERR_error_string_n(code, text, sizeof text);
        return fail(text);
    }
    // Cuts the buffer to the bytes produced. When 48 encrypted bytes hold 37 bytes of text, the
    // update gives 32 and the final step 5.
    output.resize(static_cast<size_t>(written + last));
    return output;
}

}  // namespace

std::string AesCbcDecryptString(const std::string& cipherText, const std::string& key, const std::string& iv,
                                std::string* error) {
    // An empty result can also be a correctly decrypted empty text, so a caller has to look at the
    // error text to tell the two apart.
    return RunAesCbc(cipherText, key, iv, false, error);
}

std::string AesCbcEncryptString(const std::string& plainText, const std::string& key, const std::string& iv) {
    // No error text is asked for, but an empty result is enough to show failure, since padding
    // makes even an empty text 16 bytes long.
    return RunAesCbc(plainText, key, iv, true, nullptr);
}

std::string ReadEncryptedFile(const std::string& path, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened gives an empty text without setting an error, so ReadTableFile
    // logs nothing for it.
    if (!file) return std::string();
    std::string cipherText((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    foundation::CipherSettings settings = foundation::GetCipherSettings();
    return AesCbcDecryptString(cipherText, settings.tableKey, settings.tableIv, error);
}

CString TableFilePath(const std::string& fileName) { return CString(u"SYS\\UPDATE\\") + CString::FromUtf8(fileName); }

std::string ReadTableFile(const IQuery& query) {
    std::string error;
    std::string text = ReadEncryptedFile(platform::ResolvePath(TableFilePath(query.GetFileName())), &error);
    if (!error.empty()) ReportTableProblem(query.GetFileName(), FormatString(u"解密失敗 (%S)", error));
    return text;
}

void ParseQueryText(IQuery& query, size_t fieldCount, const std::string& text,
                    void (*insert)(IQuery& query, unsigned int id, boost::any&& record)) {
    int lineNumber = 0;
    for (std::string& line : SplitString(text, '\n')) {
        // Blank and rejected lines are counted too, so the logged number matches the line in the
        // file.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) {
            ReportTableProblem(query.GetFileName(), FormatString(u"第%d行 空白，略過", lineNumber));
            continue;
        }
        std::vector<std::string> pieces = SplitString(line, '|');
        // A line whose last field is empty ends with the separator, which gives no piece of its own.
        if (pieces.size() + 1 == fieldCount && line.back() == '|') pieces.emplace_back();
        // Only a shortage is rejected; surplus fields go into the queue, where the ParseRecord
        // methods here leave them unread.
        if (pieces.size() < fieldCount) {
            ReportTableProblem(query.GetFileName(),
                               FormatString(u"第%d行 欄位不足 (%d/%d)，略過", lineNumber,
                                            static_cast<int>(pieces.size()), static_cast<int>(fieldCount)));
            continue;
        }
        // The id must be read before the loop below moves the pieces away. Text without digits
        // gives 0, and a negative number wraps to a large unsigned value.
        unsigned int id = static_cast<unsigned int>(AtoiLike(pieces.front()));
        FieldQueue fields;
        for (std::string& piece : pieces) fields.emplace_back(std::move(piece));
        // The id travels separately because ParseRecord discards the first field. What happens to
        // a repeated id is up to the callback.
        insert(query, id, query.ParseRecord(fields));
    }
}

}  // namespace dbquery

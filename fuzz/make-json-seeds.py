#!/usr/bin/python3
"""Writes the kept seeds of the fuzz targets that read JSON and other texts (corpus/<target>/) and the
saved inputs of the deeply nested answers (crashes/<target>/) named in the fuzz README. Run it from
the repository root with python3: fuzz/make-json-seeds.py. The files it writes are kept in the
repository."""

import os
import struct

ROOT = os.path.dirname(os.path.abspath(__file__))

# Arrays opened this deep (and never closed: the parse ran out of stack on the way down) ended the
# parse's thread with a stack overflow before JSON had a depth bound: the recursive parse of the test
# build needed about 85,000 levels on a stack of 8 MB, the release build of the program more (200,000
# in an answer of 400 KB).
DEPTH = 120000


def write(relative, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    path = os.path.join(ROOT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def deep_answer(before):
    """The start of an answer its reader takes, then the member "x" (which no reader reads) with
    DEPTH arrays opened."""
    return before + '"x":' + "[" * DEPTH


CHOICE = {"jump_point": b"\x80", "crash_report": b"\x01", "crash_upload_reply": b"\x00"}

CORPUS = {
    "service_info": {
        "https-answer.json": '{"code":"00000","server_location":"2","app":{"ver":"40","vn":"新版","url":"https://u",'
        '"enforce":"Y","desc":"說明"},"disclaimer":{"id":"d1","title":"聲明","content":"%E8%81%B2+%zz%4"},'
        '"ann":[{"type":"A","occasion":"","title":"t","url":"https://a","sd":"20240101","ed":"20241231"},5],'
        '"trade":[{"name":"T1","ip":["t1:443","bad",":1"]},{"ip":"x"}],"quote":[{"name":"KELP","ip":["q1:80","q2"]},'
        '{"name":"OTHER","ip":["o:1"]}],"tf":[{"ip":"https://a:443","sl":"2"},{"ip":"https://b:443","sl":"2"}],'
        '"qdn":[{"ip":"qdn.example:443","sl":"1"}],"cdn":["https://cdn"],"ai":["ai:9"],"hwz":["h:1",3],'
        '"tolm":["tolm1:443","tolm2"],"orba":["o1"],"ex":["https://ex",{}]}',
        "message-answer.json": '{"code":"00000","server_location":"1","qdn":[{"ip":"abc:1","sl":"1"},'
        '{"ip":"qdnhost.example:8443","sl":"3"}],"tolm":["tolm.example:443",":0"],"quote":[],"cdn":[],'
        '"trade":[{"name":"A","ip":"t:1","ct":"2"},{"ip":"u:2"}]}',
        "refused.json": '{"code":"90001","quote":[]}',
        "missing-cdn.json": '{"code":"00000","app":{"ver":"1"},"quote":[],"tf":[]}',
        "members-of-other-types.json": '{"code":0,"app":[],"quote":{},"tf":"x","cdn":[1,null],"qdn":7}',
    },
    "file_list": {
        "list.json": '{"code":"00000","path":"https://cdn/files","ver":"2","list":[{"name":"a.dll","ver":"1"},'
        '{"name":"SYS\\\\SET\\\\b.ini"},3,{"ver":5}]}',
        "nothing-new.json": '{"code":"80009"}',
        "refused.json": '{"code":"99999","list":[]}',
        "no-code.json": '{"path":"p","list":[{"name":"n","ver":"v"}]}',
    },
    "product_tree": {
        "trees.json": '{"code":"00000","path":"https://cdn/tree","ver":"20240301","list":[{"treeID":"1","func":"f",'
        '"type":"t","ver":"20240301","fileName":"A.tree"},{"fileName":"新.tree"},{"fileName":"..\\\\x.tree"}]}',
        "nothing-new.json": '{"code":"80009","ver":"1"}',
        "refused.json": '{"code":"1"}',
    },
    "alert_condition": {
        "conditions.json": '{"code":"00000","ver":"3","data":[{"id":"1","name":"條件","items":[{"k":"v"}]}]}',
        "nothing-new.json": '{"code":"80009"}',
        "refused.json": '{"code":"5","message":"錯誤"}',
    },
    "jump_point": {
        "securities.json": b"\x00" + '{"code":"00000","ver":"2","data":[{"key":"01A","rules":[{"l":0,"h":10,'
        '"u":0.01},{"l":10,"h":"50","u":0.05}]}]}'.encode(),
        "futures-refused.json": b"\x01" + b'{"code":"80009"}',
        "options-no-file.json": b"\x82" + b'{"code":"2","message":"m"}',
    },
    "login": {
        "member.json": '{"code":"00000","mem":"M","token":"T","uid":"U","vornel_token":"V","authority":'
        '[{"mid":"7","push":"C"},3,{"mid":"x"}]}',
        "key-login.json": '{"code":"90085","message":"再登入"}',
        "device.json": '{"code":"77777","kid":"K","ktime":"T","message":"裝置"}',
        "key-token.json": '{"code":"00000","pub":{"t":"t","d":"d","k":"k","sdt":"s","url":"https://u"}}',
        "heartbeat.json": '{"code":"00000","dt":"20240301"}',
    },
    "announcement": {
        "list.json": '{"code":"00000","list":[{"id":"a1","t":"標題","p":"1","k":"k","c":"內容","sdt":"20240301"},'
        '{"id":"a2","p":"3"},7]}',
        "empty-list.json": '{"code":"00000","list":[]}',
        "refused.json": '{"code":"9"}',
    },
    "use_time": {
        "accepted.json": '{"code":"00000"}',
        "refused.json": '{"code":"1","message":"m"}',
        "stored-body.json": '{"mid":"M","sdt":"20240301090000","edt":"20240301100000","vornel_token":"V"}',
    },
    "portfolio": {
        "list.json": '{"code":"00000","list":["2330","2317",1,null]}',
        "no-list.json": '{"code":"00000"}',
        "refused.json": '{"code":"9"}',
    },
    "ini": {
        # A choice byte (the small buffer's size), then the file.
        "sections.ini": b"\x10" + b"[SYS]\r\nZRN=https://a\r\n; note\r\n[KELP]\r\nClearTime=820\r\nRandom_CT = 90 \r\n",
        "utf16.ini": b"\x03\xff\xfe" + "[台灣]\r\n鍵=值\r\n".encode("utf-16-le"),
        "no-section.ini": b"\x01" + b"key=value\r\n[\r\n=x\r\n[a]b\r\n",
    },
    "code_page": {
        "big5.txt": "測試".encode("big5"),
        "utf8.txt": "測試 test",
        "utf16-surrogates.txt": b"\xff\xfe\x3d\xd8\x00\xde\x00\xd8",
    },
    "resource_list": {
        # Up to four lists cut at "@@@@": xml/resource.xml, then xml/a.xml to xml/c.xml it may include.
        "strings-and-includes.xml": '<root><res type="res" file="xml\\a.xml"/><res type="str" name="self" value="[a]"/>'
        '<res type="cfg" name="logLevel" value="2"/></root>@@@@<root><res type="str" name="a" value="[b] 甲"/>'
        '<res type="res" file="xml\\b.xml"/></root>@@@@<root><res type="str" name="b" value="乙"/></root>',
    },
    "zrn_frame": {
        # A plain body (choice bits 0 and 1; pieces of 4096 bytes) read as the key exchange's answer.
        "key-answer.bin": b"\x03" + b'{"code":"00000","t":"x"}',
    },
    "news_list": {
        "list.json": '{"code":"00000","list":[{"id":"n1","t":"標題","sdt":"2024-03-01"},{"id":"../x","t":"t"},'
        '{"id":"n2"},{"id":"n3","t":"第三"},5]}',
        "no-code.json": '{"list":[{"id":"a_b-1","t":"t","sdt":"d"}]}',
        "refused.json": '{"code":"1","list":[{"id":"n","t":"t"}]}',
    },
    "sealed_login": {
        "sealed.txt": "S1:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v",
        "sealed-too-short.txt": "S1:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBka",
        "older-form.txt": "q83vEjRWeJCrze8SNFZ4kA==",
        "not-base64.txt": "S1:%%%%",
    },
    "server_overrides": {
        "all-keys.ini": "[SYS]\r\nZRN=https://127.0.0.1:8443\r\nKELP=q.example:80\r\nTRADE=t.example:443\r\n"
        "AI=ai:9\r\nHWZ=h:1\r\nORBA=o\r\nNEWS=https://news\r\nCDN=https://cdn\r\nQDN=qdn.example:443\r\n"
        "QDNOfficial=\r\n",
        "bad-ports.ini": "[SYS]\r\nKELP=q:0\r\nTRADE=:443\r\nAI=ai:\r\nQDN=x:99999999999\r\nQDNOfficial=y:-1\r\n",
    },
    "saved_server_lists": {
        # A choice byte (bit 0: the lists written encrypted as "tf1" and "qdn1"; bit 1: the file whole),
        # then the API servers and the message servers, cut at the first line break.
        "encrypted.bin": b"\x01https://a.example:443;2, https://b.example:443;1,,https://c\n"
        b"qdn1.example:443;3,qdn2.example:8443;1,bad:0;1,x:1;0,  qdn1.example:443;3",
        "plain.bin": b"\x00https://old.example:443;2\nold-qdn.example:443;3",
        "file.bin": b"\x02[ZRN]\r\ntf1=%%%\r\ntf=https://plain:443;1\r\nqdn1=\r\nqdn=q.example:443;1\r\n",
    },
    "keyring_secret": {
        "secret.txt": "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=",
        "secret-of-33-bytes.txt": "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g",
        "secret-without-padding.txt": "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8",
        "secret-and-a-line-break.txt": "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\n",
        "not-base64.txt": "%%%%",
    },
    "clock_text": {
        "time.txt": "20240305070809012",
        "end-of-year.txt": "20231231235959999",
        "out-of-range.txt": "99999999999999999",
        "zeros.txt": "00000000000000000",
        "short.txt": "2024030507080901",
    },
    "fonts_conf": {
        "alias.conf": '<?xml version="1.0"?><fontconfig><alias binding="strong"><family>微軟正黑體</family>'
        "<prefer><family>DejaVu Sans</family></prefer></alias></fontconfig>",
        "match.conf": '<fontconfig><match target="pattern"><test name="family"><string>a</string></test>'
        '<edit name="family" mode="assign"><string>b</string></edit></match></fontconfig>',
    },
    "uri_list": {
        "files.txt": "# dragged\r\nfile:///tmp/a%20b.txt\r\nfile://localhost/home/%E6%96%87.ui\r\n"
        "file://other/x\r\nhttp://example.invalid/y\r\nfile:///c%00d\r\nfile:relative\r\n",
    },
    "command_line": {
        "quoted.txt": '"C:\\Program Files\\a.exe" -x "a \\"b\\" c" d\\\\"e f" ""',
        "backslashes.txt": 'a\\\\\\"b c\\\\ "d\\\\" e\\',
        "descriptor.txt": "0017",
    },
}

# The answers, files and replies that a reader takes, with "x" opened DEPTH deep: each ended the
# program (for a saved state, the target's restore as the program restores one) before JSON had a
# depth bound.
DEEP = {
    "service_info": '{"code":"00000","quote":[],"tf":[],"cdn":[],',
    "file_list": '{"code":"80009",',
    "product_tree": '{"code":"80009",',
    "alert_condition": '{"code":"00000",',
    "jump_point": '{"code":"00000","ver":"1",',
    "login": '{"code":"00000","mem":"M","token":"T","uid":"U",',
    "announcement": '{"code":"00000","list":[{"id":"a","p":"1"}],',
    "use_time": '{"code":"00000",',
    "portfolio": '{"code":"00000","list":["A"],',
    "news_list": '{"code":"00000","list":[{"id":"n1","t":"t"}],',
    "crash_report": '{"20240301_101010.dmp":{"state":false},',
    "crash_upload_reply": '{"code":"0000",',
    "saved_state": '{"outer":{"layout-div":[]},',
}


def pieces(*parts):
    """An input in the pieces of fuzz::ExpandedText: a zero byte, then for each (count, text) the count
    and the length (two bytes each, low byte first) and the text, which the target repeats count times,
    each byte 0x01 of it standing for the repetition's number."""
    data = b"\x00"
    for count, text in parts:
        text = text.encode("utf-8") if isinstance(text, str) else text
        data += struct.pack("<HH", count, len(text)) + text
    return data


def service_info_answer(api, message):
    """A service-information answer that both forms take, with `api` "tf" entries and `message` "qdn"
    entries on one host, all at location 1."""
    return pieces((1, '{"code":"00000","server_location":"1","quote":[],"cdn":[],"tolm":[],"tf":['),
                  (api - 1, '{"ip":"https://api.example:443","sl":"1"},'),
                  (1, '{"ip":"https://api.example:443","sl":"1"}],"qdn":['),
                  (message - 1, '{"ip":"qdn.example:443","sl":"1"},'),
                  (1, '{"ip":"qdn.example:443","sl":"1"}]}'))


def announcements(runs):
    """An announcement answer of runs of equal announcements: (count, id, p, sdt) each."""
    parts = [(1, '{"code":"00000","list":[')]
    for i, (count, ident, p, sdt) in enumerate(runs):
        parts.append((count, '{"id":"%s","t":"t","p":"%s","c":"1","sdt":"%s"},' % (ident, p, sdt)))
    parts.append((1, '{"id":"last","p":"2","sdt":"2024-01-01 00:00:00"}]}'))
    return pieces(*parts)


def saved_lists(api, message):
    """The saved lists with `api` API servers and `message` message servers, all different, for the
    target to write encrypted."""
    return b"\x01" + pieces((api - 1, "https://api\x01.example:443;1,"), (1, "https://last.example:443;1\n"),
                            (message - 1, "qdn\x01.example:443;1,"), (1, "last.example:443;1"))


def api_servers_of_long_hosts(count, host_length):
    """An HTTPS service-information answer of `count` "tf" entries whose hosts are `host_length` bytes,
    each different: a host of up to 60 KB is one piece with the entry's number, a longer one a run of
    pieces of 128 bytes."""
    head = '{"code":"00000","server_location":"1","quote":[],"cdn":[],"tolm":[],"qdn":[],"tf":['
    if host_length <= 60 << 10:
        return pieces((1, head), (count - 1, '{"ip":"https://' + "h" * host_length + '\x01:443","sl":"1"},'),
                      (1, '{"ip":"https://' + "h" * host_length + ':443","sl":"1"}]}'))
    parts = [(1, head)]
    for i in range(count):
        parts += [(1, '{"ip":"https://'), (host_length // 128, "h" * 128),
                  (1, '%d:443","sl":"1"}%s' % (i, "," if i + 1 < count else "]}"))]
    return pieces(*parts)


def saved_lists_of_long_entries(count, host_length):
    """The saved API list of `count` entries whose hosts are `host_length` bytes, for the target to
    write encrypted (it reads the first MiB of its text)."""
    return b"\x01" + pieces((count, "https://" + "h" * host_length + "\x01.example:443;1,"), (1, "\nqdn.example:443;1"))


# Answers of 20,000 list entries, all different, that the readers of the other answers take in steps
# that grow with their length (kept seeds, so that libFuzzer starts from answers of that size).
LONG_LISTS = {
    "file_list": pieces((1, '{"code":"00000","path":"https://cdn/files","ver":"2","list":['),
                        (20000, '{"name":"f\x01.dll","ver":"\x01"},'), (1, '{"name":"last.dll","ver":"1"}]}')),
    "product_tree": pieces((1, '{"code":"00000","path":"https://cdn/tree","ver":"20240301","list":['),
                           (20000, '{"treeID":"\x01","func":"f","type":"t","ver":"20240301","fileName":"T\x01.tree"},'),
                           (1, '{"fileName":"last.tree"}]}')),
    "alert_condition": pieces((1, '{"code":"00000","ver":"3","data":['),
                              (20000, '{"id":"\x01","name":"n\x01","items":[{"k":"\x01"}]},'), (1, '{"id":"last"}]}')),
    "jump_point": b"\x00" + pieces((1, '{"code":"00000","ver":"2","data":['),
                                   (20000, '{"key":"\x01A","rules":[{"l":\x01,"h":1\x01,"u":0.01}]},'),
                                   (1, '{"key":"01A","rules":[{"l":0,"h":10,"u":0.01}]}]}')),
    "login": pieces((1, '{"code":"00000","mem":"M","token":"T","uid":"U","authority":['),
                    (20000, '{"mid":"\x01","push":"P\x01"},'), (1, '{"mid":"0","push":"C"}]}')),
    "portfolio": pieces((1, '{"code":"00000","list":['), (20000, '"\x01",'), (1, '"2330"]}')),
    "announcement": pieces((1, '{"code":"00000","list":['),
                           (4095, '{"id":"n\x01","p":"2","c":"1","sdt":"2024-01-01 00:00:\x01"},'),
                           (1, '{"id":"last","p":"2","sdt":"2024-01-01 00:00:00"}]}')),
}


# Answers and saved lists whose cost grew with the square of their lists (replayed within the replay's
# bound of processor time): the saved lists compared every entry with every one held before it, the
# "qdn" entries on the current message host each walked every "tf" entry, the announcements were ordered
# by an exchange of n * n steps that read both dates at each, and each read-once announcement rewrote
# the announcement file. The answers of more than 4,096 list elements are refused now, and a saved list
# ends there; those at the bound are taken in steps that grow with their length.
SLOW = {
    ("service_info", "10000-api-and-10000-message-servers.bin"): service_info_answer(10000, 10000),
    ("service_info", "2048-api-and-2048-message-servers.bin"): service_info_answer(2048, 2048),
    ("saved_server_lists", "10000-api-and-10000-message-servers.bin"): saved_lists(10000, 10000),
    ("announcement", "8000-announcements.bin"): announcements(
        [(4000, "a", "2", "2024-01-02 10:00:00"), (4000, "b", "2", "2024-03-04 09:00:00")]),
    ("announcement", "4096-announcements-of-four-times.bin"): announcements(
        [(1365, "a", "2", "2024-01-02 10:00:00"), (1365, "b", "2", "2024-03-04 09:00:00"),
         (1365, "c", "2", "2024-02-01 00:00:00")]),
    ("announcement", "2000-read-once-announcements.bin"): announcements([(2000, "once-2000", "3", "")]),
    ("announcement", "4000-read-once-announcements.bin"): announcements([(4000, "once-4000", "3", "")]),
}

# Server entries and announcement ids longer than a host name or an id can be, whose cost grew with
# their length at every start: two API servers of hosts of 4 MB, 4,096 of 8 KB (32 MiB, within the
# answer's bound of elements), saved lists of entries of 8 KB, and read-once announcements of ids of
# 2 KB, each of which joined the read list for good. Such entries and ids are refused now.
SLOW.update({
    ("service_info", "two-api-servers-of-4-mb-hosts.bin"): api_servers_of_long_hosts(2, 4 << 20),
    ("service_info", "4096-api-servers-of-8-kb-hosts.bin"): api_servers_of_long_hosts(4096, 8000),
    ("saved_server_lists", "api-list-of-8-kb-entries.bin"): saved_lists_of_long_entries(4096, 8 << 10),
    ("announcement", "4096-read-once-announcements-of-2-kb-ids.bin"): announcements(
        [(4095, "r\x01" + "-" * 2040, "3", "")]),
})


def main():
    for target, files in CORPUS.items():
        for name, data in files.items():
            write(os.path.join("corpus", target, name), data)
    for target, before in DEEP.items():
        write(os.path.join("crashes", target, "arrays-opened-%d-deep.json" % DEPTH),
              CHOICE.get(target, b"") + deep_answer(before).encode())
    for target, data in LONG_LISTS.items():
        write(os.path.join("corpus", target, "list-of-different-entries.bin"), data)
    for (target, name), data in SLOW.items():
        write(os.path.join("slow", target, name), data)
    # The key exchange's answer of a ZRN frame (a plain body, choice bits 0 and 1).
    write(os.path.join("crashes", "zrn_frame", "arrays-opened-%d-deep.bin" % DEPTH),
          b"\x03" + deep_answer('{"code":"00000",').encode())
    # A dump list left by an earlier run, read at the start-up check (choice bit 0: the list's JSON
    # text, encrypted by the target as the reporter writes it).
    write(os.path.join("crashes", "dump_check", "list-opened-%d-deep.bin" % DEPTH),
          b"\x00" + deep_answer('{"20240301_101010.dmp":{"state":true,"date":"20240301"},').encode())


if __name__ == "__main__":
    main()

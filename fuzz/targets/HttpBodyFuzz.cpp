// HTTP answers as the program's client reads them: a local server answers with the input, framed by
// its length, in chunks, by the end of the connection, or sent as it is (a whole answer, status line
// and headers included); the client posts a request as the service operations do (the body kept in
// memory) and fetches a file as the update download does (the body written to a file), each with a
// bound on the body, and hands the header text to its header reader.
//
// What must hold: no body kept or written passes its bound; an answer of status 200 framed by its
// length and within the bound is kept exactly as it was sent.
//
// Input: a choice byte (bits 0-1 the framing, 3 meaning the input is the whole answer; bit 2 the small
// bound of 64 bytes, else 1 MiB), then the body.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/LocalHttpServer.h"
#include "service/MyCurl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::LocalHttpServer* server = fuzz::LocalHttpServer::Get();
    if (!server) return 0;
    fuzz::InputReader input(data, size);
    const uint8_t choice = input.Byte();
    const std::string body(input.Rest());
    const int framing = choice & 3;
    const uint64_t bound = (choice & 4) ? 64 : (1u << 20);
    server->SetAnswer(framing == 3 ? body : fuzz::HttpAnswer("HTTP/1.1 200 OK\r\n", body, framing));

    // The request ends (its connection closed) before the download asks: the server answers one
    // connection at a time and reads each to its end.
    {
        CMyCurl post;
        post.SetUrl(server->Url("/v1/getFileList"));
        post.SetMaxBodyBytes(bound);
        const bool posted = post.Post("{\"pid\":\"PLNX\"}");
        if (post.ResponseBody().size() > bound) fuzz::Fail("a kept body passed its bound");
        if (framing == 0 && body.size() <= bound && (!posted || post.ResponseBody() != body)) {
            fuzz::Fail("a body framed by its length was not kept as it was sent");
        }
        CMyCurl::ParseHeaderText(post.ResponseHeaderText());
    }

    int file = memfd_create("http-body", MFD_CLOEXEC);
    if (file < 0) return 0;
    CMyCurl get;
    get.SetFailOnHttpError(true);
    get.SetOutputFile(file);
    get.SetMaxBodyBytes(bound);
    int64_t fileTime = 0;
    get.GetFileData(server->Url("/patch/a.dll"), std::string(), std::string(), &fileTime);
    const off_t written = lseek(file, 0, SEEK_END);
    close(file);
    if (written < 0 || static_cast<uint64_t>(written) > bound) fuzz::Fail("a written body passed its bound");
    return 0;
}

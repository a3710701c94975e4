// The one way a handler that streams writes its answer to the client: a whole
// answer with a length, or a head followed by chunks of the chunked coding
// and the terminating chunk. The writer does all HTTP framing (status line,
// length or chunk sizes, the connection headers of the server's keep-alive
// decision); the caller hands it only status, headers and bytes. Every write
// fails once the client has taken no byte for the server's send stall limit.
// Made by the HttpServer for one request and used by that request's worker
// thread only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "http/headers.h"
#include "http/http_types.h"

namespace Corvane {

class HttpServer;

class ResponseWriter {
 public:
  // `server` must outlive the writer; `keepAlive` tells whether the answer
  // may keep the connection open for the client's next request.
  ResponseWriter(HttpServer& server, int socket, bool keepAlive);
  ResponseWriter(const ResponseWriter&) = delete;
  ResponseWriter& operator=(const ResponseWriter&) = delete;

  // Writes a whole answer built as a record, framed and logged as the server
  // frames and logs every answer. Returns false when a write failed.
  bool Respond(const HttpResponse& response);
  // Writes a whole answer: status, the headers (hop-by-hop and length headers
  // among them are replaced by the writer's own), "Content-Type:
  // application/json" when none is given, and the body with its length.
  // Returns false when a write failed.
  bool WriteWhole(int status, const HeaderList& headers, std::string_view body);
  // Writes the head of a chunked answer (headers filtered as above). Returns
  // false when a write failed; nothing else may be written then.
  bool WriteHead(int status, const HeaderList& headers);
  // Writes one chunk after the head; an empty piece writes nothing. Returns
  // false when the write failed (the client is gone or stalled).
  bool WriteChunk(std::string_view data);
  // Writes the terminating chunk. Returns false when the write failed.
  bool End();

  // True once any byte of an answer went out (or was attempted).
  bool Started() const { return started_; }
  // True when the answer went out whole and framed, so that the connection
  // may carry another request (when the client asked to keep it).
  bool Complete() const { return complete_; }
  // True when the connection may carry the client's next request: the
  // answer is complete and the connection stays open.
  bool Reusable() const { return complete_ && keepAlive_; }

 private:
  bool Send(std::string_view data);
  std::string HeadLines(int status, const HeaderList& headers, bool chunked,
                        size_t contentLength) const;

  HttpServer& server_;
  const int socket_;
  bool keepAlive_;
  bool started_ = false;
  bool chunked_ = false;   // a chunked head went out; chunks may follow
  bool failed_ = false;    // a write failed: nothing more goes out
  bool complete_ = false;
};

}  // namespace Corvane

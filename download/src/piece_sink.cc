/*
 * Streams one piece into its temporary staging file, decrypting with AES-128-CBC when the job
 * carries a key. Open builds the decryptor and creates the file once an answer is accepted. Take
 * writes each chunk, through the decryptor when present, and Finish writes the bytes the decryptor
 * still holds. Discard closes and removes the file after a failed transfer.
 */
#include "piece_sink.h"

namespace ch {

PieceSink::PieceSink(LessonRun& run, const SegmentStaging& staging, const PieceJob& job,
                     uint64_t mostBytes)
    : CheckedSink(Request{job.url, job.range, false, mostBytes,
                          job.piece.kind == Piece::Kind::kSegment
                              ? " for one segment (16 times the usual one, or 2 GiB)"
                              : ""},
                  run.cancel, &run.tracker),
      staging_(staging),
      job_(job) {}

Status PieceSink::Open(const Accepted&) {
  if (job_.key != nullptr) {
    Result<Aes128CbcDecryptor> decryptor = Aes128CbcDecryptor::Create(*job_.key, job_.iv);
    if (!decryptor) {
      return decryptor.Error();
    }
    decryptor_.emplace(std::move(decryptor.Value()));
  }
  Result<FileWriter> file = staging_.CreateTemporary(job_.piece);
  if (!file) {
    return file.Error();
  }
  file_.emplace(std::move(file.Value()));
  return Done{};
}

Status PieceSink::Take(std::string_view bytes) {
  if (!decryptor_) {
    return file_->Write(bytes);
  }
  plain_.clear();
  if (Status decrypted = decryptor_->Update(bytes, plain_); !decrypted) {
    return DataLossError(decrypted.Reason() + " (" + job_.url + ")");
  }
  return file_->Write(plain_);
}

Status PieceSink::Finish() {
  if (!file_) {
    // No file means Open never ran, so no answer was accepted.
    return DataLossError("no answer for " + job_.url);
  }
  if (!decryptor_) {
    return Done{};
  }
  plain_.clear();
  // Decryption failures become data loss naming the piece's address.
  if (Status finished = decryptor_->Finish(plain_); !finished) {
    return DataLossError(finished.Reason() + " (" + job_.url + ")");
  }
  return file_->Write(plain_);
}

void PieceSink::Discard() {
  if (file_) {
    static_cast<void>(file_->CloseUnsynced());
    file_.reset();
    staging_.Files().Remove(SegmentStaging::TemporaryName(job_.piece));
  }
}

}  // namespace ch

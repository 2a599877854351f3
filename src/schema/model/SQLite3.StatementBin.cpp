#include "SQLite3.StatementBin.h"

#include "SysUtils.h"
#include "System.TaskPool.h"

namespace {

// Large enough that handing a batch on costs little beside freeing it, small enough that the
// statements of a refresh are not all alive at once.
constexpr std::size_t cBatch = 512;

} // namespace

TStatementBin::~TStatementBin() { Flush(); }

void TStatementBin::Put(std::unique_ptr<TSQLStmt> Statement) {
  if (!Statement)
    return;
  FStatements.push_back(std::move(Statement));
  if (FStatements.size() >= cBatch)
    Flush();
}

void TStatementBin::Flush() {
  if (FStatements.empty())
    return;
  auto batch = std::make_shared<std::vector<std::unique_ptr<TSQLStmt>>>(std::move(FStatements));
  FStatements.clear();
  FStatements.reserve(cBatch);
  if (TDroqTaskPool::ThreadCount() > 0) {
    try {
      // A procedure the pool drops when it stops still frees the batch: it goes with the procedure.
      TDroqTaskPool::Run([batch] { batch->clear(); });
      return;
    } catch (const EInvalidOperation&) {
      // The pool stopped meanwhile: freed here.
    }
  }
  batch->clear();
}

void TStatementBin::TPut::operator()(TSQLStmt* Statement) const {
  if (Bin)
    Bin->Put(std::unique_ptr<TSQLStmt>(Statement));
  else
    delete Statement;
}

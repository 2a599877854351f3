/*
 * Grows a record list by one default record; the first index is 0.
 */
#include "SQLite3.InfoRecs.h"

int AddFieldInfoRec(TFieldInfoRecs& recs) {
  recs.emplace_back();
  return static_cast<int>(recs.size()) - 1;
}

#include "System.StackTrace.h"

#include <QStringList>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// "ns::Type<int, char>::Method(QString const&) const" becomes "ns::Type<int,char>::Method": the
// parameter list starts at the first "(" outside template brackets, and blanks would split the
// name where the log's compact form takes words.
QString ShortFunctionName(QString Name) {
  Name.replace(QLatin1String("(anonymous namespace)"), QLatin1String("{anonymous}"));
  int depth = 0;
  for (qsizetype i = 0; i < Name.size(); ++i) {
    const QChar c = Name.at(i);
    if (c == u'<')
      ++depth;
    else if (c == u'>')
      depth = std::max(0, depth - 1);
    else if (c == u'(' && depth == 0 && i > 0) {
      Name.truncate(i);
      break;
    }
  }
  Name.remove(u' ');
  return Name;
}

QString FunctionName(const char* Symbol) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(Symbol, nullptr, nullptr, &status), std::free);
  return ShortFunctionName(QString::fromUtf8(status == 0 && demangled ? demangled.get() : Symbol));
}

QString FrameLine(void* Address) {
  Dl_info info{};
  if (dladdr(Address, &info) == 0)
    return QStringLiteral("?? 0x%1").arg(quintptr(Address), 0, 16);
  QString module = QString::fromUtf8(info.dli_fname ? info.dli_fname : "??");
  module = module.mid(module.lastIndexOf(u'/') + 1);
  if (module.isEmpty())
    module = QStringLiteral("??");
  module.remove(u' ');
  if (info.dli_sname)
    return module + u' ' + FunctionName(info.dli_sname);
  // No exported name: the offset in the module still finds the place with a symbol file.
  const quintptr offset = quintptr(Address) - quintptr(info.dli_fbase);
  return module + QStringLiteral(" +0x%1").arg(offset, 0, 16);
}

// The last blank-separated word of Text (all of it without a blank), and what stands before it.
QString TakeLastWord(QString& Text) {
  const qsizetype blank = Text.lastIndexOf(u' ');
  QString word = blank < 0 ? Text : Text.mid(blank + 1);
  Text = blank < 0 ? QString() : Text.left(blank).trimmed();
  return word;
}

} // namespace

namespace {

using TBacktrace = int (*)(void**, int);

// The system's backtrace(3) walks the unwind tables afresh for every frame, which makes a capture
// cost more than the statement it records. libunwind keeps what it learnt of each return address,
// so a repeated stack is cheap; it is loaded privately (RTLD_LOCAL), since linking it would let its
// _Unwind_* routines take over the unwinding of C++ exceptions. Without it, backtrace(3) serves.
TBacktrace FastBacktrace() {
  static const TBacktrace function = [] {
    for (const char* name : {"libunwind.so.8", "libunwind.so"})
      if (void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL))
        if (void* symbol = dlsym(library, "unw_backtrace"))
          return reinterpret_cast<TBacktrace>(symbol);
    return static_cast<TBacktrace>(&backtrace);
  }();
  return function;
}

} // namespace

TStackAddresses CaptureStackTrace(int Skip) {
  TStackAddresses result;
  // One frame more for this function itself.
  constexpr int cRoom = TStackAddresses::cMaxFrames + 8;
  void* frames[cRoom];
  const int count = FastBacktrace()(frames, std::min(cRoom, Skip + 1 + TStackAddresses::cMaxFrames));
  const int first = std::clamp(Skip + 1, 0, std::max(count, 0));
  const int kept = std::min(count - first, int(TStackAddresses::cMaxFrames));
  for (int i = 0; i < kept; ++i)
    result.Frames[size_t(i)] = frames[first + i];
  result.Count = std::uint8_t(std::max(kept, 0));
  return result;
}

QString StackTraceText(const TStackAddresses& Stack) {
  QStringList lines;
  lines.reserve(Stack.Count);
  for (int i = 0; i < Stack.Count; ++i)
    lines << FrameLine(Stack.Frames[size_t(i)]);
  return lines.join(u'\n');
}

QString LastTwoWords(const QString& Line) {
  QString rest = Line.trimmed();
  const QString last = TakeLastWord(rest);
  const QString second = TakeLastWord(rest);
  return second + u' ' + last;
}

QString CompactStackTrace(const QString& Text) {
  constexpr qsizetype cShownLines = 11;
  if (Text.isEmpty())
    return QString();
  const QStringList lines = Text.split(u'\n');
  QStringList words;
  for (qsizetype i = 0; i < std::min(lines.size(), cShownLines); ++i)
    words << LastTwoWords(lines.at(i));
  return words.join(u'|');
}

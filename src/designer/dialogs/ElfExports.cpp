/*
 * Maps an ELF file read-only and walks from the file header to the section headers, then to the
 * first dynamic symbol table and the string table linked to it. Numeric fields go through one
 * reader that hides the byte order, while field offsets are picked for the 32-bit or 64-bit
 * layout. The reader's Read does no range check of its own, so each table is tested with Has
 * before its fields are fetched.
 */
#include "ElfExports.h"

#include <QFile>
#include <cstring>
#include <elf.h>

namespace {

// Reads fields of either byte order from the mapped file, every access checked against its size.
class TElfReader {
public:
  TElfReader(const uchar* Data, qint64 Size, bool BigEndian) : FData(Data), FSize(Size), FBig(BigEndian) {}

  // Subtracting from the size, instead of adding Offset and Length, keeps a huge value from
  // wrapping round: with 100 bytes, offset 90 and length 20 fail because 20 exceeds the 10 left.
  bool Has(quint64 Offset, quint64 Length) const {
    return Offset <= static_cast<quint64>(FSize) && Length <= static_cast<quint64>(FSize) - Offset;
  }
  // Takes the most significant byte first, whichever end it is stored at: bytes 01 02 give 0x0102
  // in a big-endian file and 0x0201 in a little-endian one.
  quint64 Read(quint64 Offset, int Bytes) const {
    quint64 value = 0;
    for (int i = 0; i < Bytes; ++i) {
      const quint64 byte = FData[Offset + (FBig ? i : Bytes - 1 - i)];
      value = (value << 8) | byte;
    }
    return value;
  }
  const uchar* Data() const { return FData; }

private:
  const uchar* FData;
  qint64 FSize;
  bool FBig;
};

} // namespace

bool ReadElfExports(const QString& FileName, QSet<QByteArray>& Names) {
  Names.clear();
  QFile file(FileName);
  // The size test makes the identification bytes readable by plain index below, before a reader
  // exists.
  if (!file.open(QIODevice::ReadOnly) || file.size() < EI_NIDENT)
    return false;
  const qint64 size = file.size();
  const uchar* data = file.map(0, size);
  if (!data || std::memcmp(data, ELFMAG, SELFMAG) != 0)
    return false;
  const bool wide = data[EI_CLASS] == ELFCLASS64;
  if (!wide && data[EI_CLASS] != ELFCLASS32)
    return false;
  if (data[EI_DATA] != ELFDATA2LSB && data[EI_DATA] != ELFDATA2MSB)
    return false;
  const TElfReader elf(data, size, data[EI_DATA] == ELFDATA2MSB);
  const int word = wide ? 8 : 4;

  // File header: where the section headers are.
  const quint64 headerSize = wide ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
  if (!elf.Has(0, headerSize))
    return false;
  const quint64 shoff = elf.Read(wide ? offsetof(Elf64_Ehdr, e_shoff) : offsetof(Elf32_Ehdr, e_shoff), word);
  const quint64 shentsize = elf.Read(wide ? offsetof(Elf64_Ehdr, e_shentsize) : offsetof(Elf32_Ehdr, e_shentsize), 2);
  const quint64 shnum = elf.Read(wide ? offsetof(Elf64_Ehdr, e_shnum) : offsetof(Elf32_Ehdr, e_shnum), 2);
  const quint64 minimumEntry = wide ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
  // A larger entry size than the known structure is accepted, since entries are stepped by the
  // size the file states.
  if (shentsize < minimumEntry || !elf.Has(shoff, shnum * shentsize))
    return false;

  struct TSection {
    quint64 Type, Offset, Size, Link, EntrySize;
  };
  const auto section = [&](quint64 index) {
    const quint64 at = shoff + index * shentsize;
    if (wide)
      return TSection{elf.Read(at + offsetof(Elf64_Shdr, sh_type), 4), elf.Read(at + offsetof(Elf64_Shdr, sh_offset), 8),
                      elf.Read(at + offsetof(Elf64_Shdr, sh_size), 8), elf.Read(at + offsetof(Elf64_Shdr, sh_link), 4),
                      elf.Read(at + offsetof(Elf64_Shdr, sh_entsize), 8)};
    return TSection{elf.Read(at + offsetof(Elf32_Shdr, sh_type), 4), elf.Read(at + offsetof(Elf32_Shdr, sh_offset), 4),
                    elf.Read(at + offsetof(Elf32_Shdr, sh_size), 4), elf.Read(at + offsetof(Elf32_Shdr, sh_link), 4),
                    elf.Read(at + offsetof(Elf32_Shdr, sh_entsize), 4)};
  };

  for (quint64 i = 0; i < shnum; ++i) {
    const TSection symbols = section(i);
    if (symbols.Type != SHT_DYNSYM)
      continue;
    const quint64 symbolSize = wide ? sizeof(Elf64_Sym) : sizeof(Elf32_Sym);
    // An entry size of zero is refused here too, as the loop below would not advance with it.
    if (symbols.EntrySize < symbolSize || symbols.Link >= shnum || !elf.Has(symbols.Offset, symbols.Size))
      return false;
    const TSection strings = section(symbols.Link);
    if (!elf.Has(strings.Offset, strings.Size))
      return false;
    for (quint64 at = symbols.Offset; at + symbolSize <= symbols.Offset + symbols.Size; at += symbols.EntrySize) {
      const quint64 name = elf.Read(at + (wide ? offsetof(Elf64_Sym, st_name) : offsetof(Elf32_Sym, st_name)), 4);
      const quint64 info = elf.Read(at + (wide ? offsetof(Elf64_Sym, st_info) : offsetof(Elf32_Sym, st_info)), 1);
      const quint64 shndx = elf.Read(at + (wide ? offsetof(Elf64_Sym, st_shndx) : offsetof(Elf32_Sym, st_shndx)), 2);
      // The binding is the high four bits of st_info: 0x12 gives 1, STB_GLOBAL.
      const unsigned binding = static_cast<unsigned>(info) >> 4;
      if (shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) || name >= strings.Size)
        continue;
      const char* text = reinterpret_cast<const char*>(elf.Data() + strings.Offset + name);
      // The search for the terminator stops at the end of the string table, and a name that
      // reaches that end without one is skipped. The insert copies the text, because the mapping
      // ends with the file object.
      const qsizetype length = static_cast<qsizetype>(::strnlen(text, strings.Size - name));
      if (static_cast<quint64>(length) < strings.Size - name)
        Names.insert(QByteArray(text, length));
    }
    return true;
  }
  return false;
}

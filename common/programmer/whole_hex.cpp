/*
 * Measures what a HEX file holds against a device and turns its bytes into program words and
 * display text. SizeProblems compares counts and returns finished messages, HeldWords merges a
 * byte image with its per-byte flags, and IdWordsText builds its list through HexWord. The
 * functions share no state, so they can be called in any order.
 */
#include "common/programmer/whole_hex.h"


namespace qd::programmer {

std::vector<std::string> SizeProblems(const HexExtras& extras, int words,
                                      const qd::pic::Device& device) {
  std::vector<std::string> problems;
  const std::string name = "PIC" + std::string(device.Name);
  if (static_cast<int>(extras.Eeprom.size()) > device.EepromBytes) {
    problems.push_back("EEPROM DATA UP TO BYTE " + std::to_string(extras.Eeprom.size()) +
                       " IS MORE THAN THE " + name + "'S " + std::to_string(device.EepromBytes) +
                       " EEPROM BYTES");
  }
  if (words > device.ProgramWords) {
    problems.push_back("THE PROGRAM'S " + std::to_string(words) + " WORDS ARE MORE THAN THE " +
                       name + "'S " + std::to_string(device.ProgramWords));
  }
  return problems;
}

WordImage HeldWords(std::string_view image, const std::vector<bool>& placed) {
  WordImage words = WordsOfBytes(image);
  for (std::size_t k = 0; k < words.size(); ++k) {
    // Byte 2k is the high half of word k and byte 2k+1 the low half. A flag list shorter than the
    // image counts as not placed from its end on.
    const bool high = 2 * k < placed.size() && placed[2 * k];
    const bool low = 2 * k + 1 < placed.size() && placed[2 * k + 1];
    // The half of a word that no record gives stays erased, as the gaps do.
    if (!high && !low) {
      words[k] = kNoWord;
    } else if (!high) {
      words[k] = (qd::pic::kErasedWord & 0xFF00) | (words[k] & 0xFF);
    } else if (!low) {
      words[k] = (words[k] & 0xFF00) | (qd::pic::kErasedWord & 0xFF);
    }
  }
  return words;
}

std::string HexWord(int value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Goes from bits 15-12 down to bits 3-0, so leading zeros stay: 0x2A5 gives "02A5".
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 15];
  return text;
}

std::string IdWordsText(const HexExtras& extras) {
  std::string text;
  for (int id : extras.IdWords) {
    if (!text.empty()) text += ' ';
    text += id == HexExtras::kAbsent ? "----" : HexWord(id);
  }
  return text;
}

}  // namespace qd::programmer

// Pronunciations from flite: its CMU lexicon (cmu_lex), whose lookup falls
// back on the lexicon's letter-to-sound rules for a word it does not hold.

#include <flite/flite.h>

#include <mutex>

#include "workspace/backend_module.h"

// flite's lexicon library has no header of its own for its one entry point.
extern "C" cst_lexicon* cmu_lex_init(void);

namespace px {
namespace {

class FlitePronouncer : public Pronouncer {
 public:
  explicit FlitePronouncer(cst_lexicon* lexicon) : lexicon_(lexicon) {}

  std::string pronounce(std::string_view word) override {
    if (word.empty()) return {};
    const std::string text(word);
    // flite's lexicon code keeps no state per call, but its value
    // allocator is not safe to enter from two threads at once.
    std::lock_guard<std::mutex> lock(mutex());
    cst_val* phones = lex_lookup(lexicon_, text.c_str(), nullptr, nullptr);
    std::vector<std::string> list;
    for (const cst_val* v = phones; v != nullptr; v = val_cdr(v)) {
      const cst_val* item = val_car(v);
      if (item != nullptr && cst_val_consp(item) == 0) list.emplace_back(val_string(item));
    }
    delete_val(phones);
    return enginePhones(list);
  }

 private:
  static std::mutex& mutex() {
    static std::mutex* lock = new std::mutex;
    return *lock;
  }
  cst_lexicon* lexicon_;  // flite's own, never freed
};

}  // namespace
}  // namespace px

px::Pronouncer* pxWorkspaceMakePronouncer() {
  static cst_lexicon* lexicon = cmu_lex_init();
  if (lexicon == nullptr) return nullptr;
  return new px::FlitePronouncer(lexicon);
}

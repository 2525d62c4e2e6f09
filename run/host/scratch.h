// Scratch directories: where a run builds its program, removed after it
// (or kept and named), and those that killed runs left behind.
#pragma once

#include <string>

namespace vktrun {

// The directory scratch directories are made in: $TMPDIR, else /tmp.
std::string TempRoot();

// Removes the scratch directories that runs of this user left behind when
// they were killed: only real directories (not links) owned by this user,
// whose process no longer exists.  Another user's, a live run's and a kept
// one stay.
void RemoveAbandonedScratch(const std::string& root);

// A scratch directory, removed on destruction unless kept.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

}  // namespace vktrun

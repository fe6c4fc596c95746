#pragma once
// Whether the calling thread may block: the blocking pool's threads may, the runtime's workers and
// the shell's event loops may not. Work that would only be handed to a thread that may block can
// run in place on one.
namespace vam {

bool may_block_here();

// Marks the calling thread as one that may block for as long as it lives.
class MayBlockHere {
  public:
    MayBlockHere();
    ~MayBlockHere();
    MayBlockHere(const MayBlockHere&) = delete;
    MayBlockHere& operator=(const MayBlockHere&) = delete;

  private:
    bool outer_;
};

}  // namespace vam

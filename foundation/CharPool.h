// vnlCharPool: the process-wide pool of byte buffers in fixed size classes, from which the ZRN body
// cipher takes its work buffers. Each class has its own pool and its own lock; blocks are reused until
// the process ends.
#pragma once

#include <cstddef>
#include <memory>

class vnlCharPool {
public:
    static constexpr size_t kClassCount = 10;
    static constexpr size_t kClassSizes[kClassCount] = {512,   1024,    2048,    4096,    8192,
                                                        16384, 1 << 20, 2 << 20, 4 << 20, 8 << 20};

    vnlCharPool();
    virtual ~vnlCharPool();
    vnlCharPool(const vnlCharPool&) = delete;
    vnlCharPool& operator=(const vnlCharPool&) = delete;

    // The one pool of the process, created on first use; it lives until the process ends.
    static vnlCharPool& Instance();

    // The class size for a request: the smallest class that holds it, or 0 when it is larger than
    // 8 MiB.
    static unsigned GetBlockSize(unsigned requested);

    // A block of exactly `classSize` bytes, or null when `classSize` is not a class or memory runs out.
    char* Alloc(unsigned classSize);
    // Returns a block taken with the same class size. A null block, a size that is not a class, or a
    // block that this class did not hand out is ignored.
    void Free(unsigned classSize, char* block);

private:
    struct SizeClass;
    SizeClass* FindClass(unsigned classSize);

    std::unique_ptr<SizeClass[]> classes_;
};

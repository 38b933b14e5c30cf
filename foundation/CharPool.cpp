/*
 * Hands out byte buffers from a set of boost pools, one for each size class and each under its own
 * mutex, so requests of different classes do not wait for each other. A caller rounds its request
 * up with GetBlockSize and passes that class size to both Alloc and Free, which accept exact class
 * sizes only.
 */
#include "foundation/CharPool.h"

#include <boost/pool/pool.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

struct vnlCharPool::SizeClass {
    std::unique_ptr<boost::pool<>> pool;
    boost::mutex mutex;
};

vnlCharPool::vnlCharPool() : classes_(new SizeClass[kClassCount]) {
    for (size_t i = 0; i < kClassCount; ++i) classes_[i].pool = std::make_unique<boost::pool<>>(kClassSizes[i]);
}

vnlCharPool::~vnlCharPool() {
    for (size_t i = 0; i < kClassCount; ++i) {
        boost::lock_guard<boost::mutex> lock(classes_[i].mutex);
        classes_[i].pool->purge_memory();
    }
}

vnlCharPool& vnlCharPool::Instance() {
    // Never destroyed: a timer callback may still encrypt a frame with a pooled buffer while the
    // process exits, after the static objects are gone. The memory goes back with the process.
    static vnlCharPool* pool = new vnlCharPool;
    return *pool;
}

unsigned vnlCharPool::GetBlockSize(unsigned requested) {
    for (size_t size : kClassSizes) {
        // Taking the first match relies on kClassSizes being in ascending order: 513 gives 1024,
        // and 0 gives 512.
        if (requested <= size) return static_cast<unsigned>(size);
    }
    return 0;
}

vnlCharPool::SizeClass* vnlCharPool::FindClass(unsigned classSize) {
    for (size_t i = 0; i < kClassCount; ++i) {
        if (kClassSizes[i] == classSize) return &classes_[i];
    }
    return nullptr;
}

char* vnlCharPool::Alloc(unsigned classSize) {
    SizeClass* sizeClass = FindClass(classSize);
    if (!sizeClass) return nullptr;
    boost::lock_guard<boost::mutex> lock(sizeClass->mutex);
    return static_cast<char*>(sizeClass->pool->malloc());
}

void vnlCharPool::Free(unsigned classSize, char* block) {
    SizeClass* sizeClass = FindClass(classSize);
    if (!sizeClass || !block) return;
    boost::lock_guard<boost::mutex> lock(sizeClass->mutex);
    // The ownership test reads the pool's block list, so it has to run under the lock as well.
    if (sizeClass->pool->is_from(block)) sizeClass->pool->free(block);
}

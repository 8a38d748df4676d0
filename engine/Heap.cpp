#include "engine/Heap.h"

#include <utility>

// Runs after each swap of the sort phase (and recursively below a swapped left child).
void Heap::moveRoot(unsigned short* heap, short* scores, int node, int size) {
    for (;;) {
        int left = 2 * node + 1;
        int right = 2 * node + 2;
        if (left < size && scores[heap[left]] > scores[heap[node]]) {
            std::swap(heap[left], heap[node]);
            moveRoot(heap, scores, left, size);
        }
        if (right >= size) return;
        if (scores[heap[right]] > scores[heap[node]]) {
            std::swap(heap[right], heap[node]);
            node = right;
        } else {
            return;
        }
    }
}

#if KESTROVA_EXT
// Runs for one inserted element of the heap-building phase.
void Heap::moveElement(unsigned short* heap, short* scores, int node) {
    int x = node;
    while (x > 0 && scores[heap[x]] > scores[heap[(x - 1) / 2]]) {
        std::swap(heap[x], heap[(x - 1) / 2]);
        x = (x - 1) / 2;
    }
}

// Runs once per sorted move list: heap by insertion, then repeated root extraction.
void Heap::buildHeap(unsigned short* heap, short* scores, int size) {
    for (int c = 1; c < size; ++c) {
        int x = c;
        while (x > 0 && scores[heap[x]] > scores[heap[(x - 1) / 2]]) {
            std::swap(heap[x], heap[(x - 1) / 2]);
            x = (x - 1) / 2;
        }
    }
    for (int end = size - 1; end >= 1; --end) {
        std::swap(heap[0], heap[end]);
        moveRoot(heap, scores, 0, end);
    }
}
#endif

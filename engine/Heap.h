// Heap steps of the move-ordering sort: codes are ordered by the scores they index.
#pragma once

class Heap {
public:
    // Restores heap order below node within the first size codes; the left child is
    // settled before the right one, and equal scores never swap.
    static void moveRoot(unsigned short* heap, short* scores, int node, int size);

#if KESTROVA_EXT
    // Builds the heap by insertion and sorts it ascending by score.
    static void buildHeap(unsigned short* heap, short* scores, int size);
    // Moves the element at node up while it outscores its parent.
    static void moveElement(unsigned short* heap, short* scores, int node);
#endif
};

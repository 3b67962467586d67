"""The program's three sorts as the workers run them, for the exchanges each makes on a data
set: the bubble sort in the first panel, the selection sort in the second and the quick sort
in the third, each exchange the pair of positions it swaps."""


def bubble_exchanges(values):
    a, high, out = list(values), len(values) - 1, []
    for _ in range(high + 1):
        for j in range(high):
            if a[j] > a[j + 1]:
                a[j], a[j + 1] = a[j + 1], a[j]
                out.append((j, j + 1))
    return out


def selection_exchanges(values):
    a, high, out = list(values), len(values) - 1, []
    for i in range(high):
        for j in range(high, i, -1):
            if a[i] > a[j]:
                a[i], a[j] = a[j], a[i]
                out.append((i, j))
    return out


def quick_exchanges(values):
    """Hoare partitions around the middle element's value; both scans stop on the pivot's
    value, and an element meeting itself is exchanged with itself."""
    a, out = list(values), []

    def sort(lo0, hi0):
        lo, hi = lo0, hi0
        pivot = a[(lo0 + hi0) // 2]
        while True:
            while a[lo] < pivot:
                lo += 1
            while a[hi] > pivot:
                hi -= 1
            if lo <= hi:
                a[lo], a[hi] = a[hi], a[lo]
                out.append((lo, hi))
                lo += 1
                hi -= 1
            if lo > hi:
                break
        if hi > lo0:
            sort(lo0, hi)
        if lo < hi0:
            sort(lo, hi0)

    if values:
        sort(0, len(values) - 1)
    return out


PANEL_SORTS = (bubble_exchanges, selection_exchanges, quick_exchanges)


def states(values, exchanges):
    """The data after each number of exchanges, from none to all."""
    a = list(values)
    out = [tuple(a)]
    for i, j in exchanges:
        a[i], a[j] = a[j], a[i]
        out.append(tuple(a))
    return out

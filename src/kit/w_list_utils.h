/*
 * Generic walks over lists that offer size(), indexing and push_back; results are handed back by
 * value and the input is taken as const. The walks with a callback index the list afresh and copy
 * the element before calling out, so the element stays valid even if the callback changes the
 * list. Only contains builds on another walk, find, and corrects its answer for lists of
 * optionals. The second class treats an absent list and an empty one alike.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <type_traits>

namespace listdetail {
// Chosen at compile time, because only optionals have the has_value() that contains asks of an
// element.
template <typename> inline constexpr bool isOptional = false;
template <typename T> inline constexpr bool isOptional<std::optional<T>> = true;
} // namespace listdetail

// Operations on lists (QList, std::vector ...). Callbacks receive the element, its index and the
// list. Walks visit index 0, 1, 2 ... and read the length again before each step, so a callback
// that grows or shrinks the list changes the walk.
class WListUtils {
public:
    template <typename List> static bool isEmpty(const List& list) { return list.size() == 0; }

    // The first element that passes, as a copy. In a list of optionals the result is nested: a
    // filled outer optional around an empty inner one means that an absent element passed.
    template <typename List, typename Test>
    static std::optional<typename List::value_type> find(const List& list, Test&& test)
    {
        for (std::size_t i = 0; i < static_cast<std::size_t>(list.size()); ++i) {
            const typename List::value_type element = list[i];
            // Comparing with true lets a test return an optional bool as well; an empty one counts
            // as not passed.
            if (test(element, static_cast<int>(i), list) == true)
                return element;
        }
        return std::nullopt;
    }

    template <typename List, typename Test> static int findIndex(const List& list, Test&& test)
    {
        for (std::size_t i = 0; i < static_cast<std::size_t>(list.size()); ++i) {
            const typename List::value_type element = list[i];
            if (test(element, static_cast<int>(i), list) == true)
                return static_cast<int>(i);
        }
        // Also the result for an empty list; 0 is a real match, so callers compare with -1.
        return -1;
    }

    // An absent element (an empty optional) that passes counts as not found.
    template <typename List, typename Test> static bool contains(const List& list, Test&& test)
    {
        const auto found = find(list, std::forward<Test>(test));
        if constexpr (listdetail::isOptional<typename List::value_type>)
            return found.has_value() && found->has_value();
        else
            return found.has_value();
    }

    // The result keeps the container kind and takes its element type from the callback, without
    // const or reference: one that returns const QString& gives a list of QString.
    template <template <typename...> class List, typename T, typename Fn> static auto map(const List<T>& list, Fn&& fn)
    {
        using R = std::decay_t<std::invoke_result_t<Fn&, const T&, int, const List<T>&>>;
        List<R> result;
        for (std::size_t i = 0; i < static_cast<std::size_t>(list.size()); ++i) {
            const T element = list[i];
            result.push_back(fn(element, static_cast<int>(i), list));
        }
        return result;
    }

    // Passing elements keep their order and duplicates; no match gives an empty list.
    template <typename List, typename Test> static List filter(const List& list, Test&& test)
    {
        List result;
        for (std::size_t i = 0; i < static_cast<std::size_t>(list.size()); ++i) {
            const typename List::value_type element = list[i];
            if (test(element, static_cast<int>(i), list) == true)
                result.push_back(element);
        }
        return result;
    }

    // A callback's exception is swallowed and the walk goes on.
    template <typename List, typename Fn> static void forEach(const List& list, Fn&& fn)
    {
        for (std::size_t i = 0; i < static_cast<std::size_t>(list.size()); ++i) {
            // Copied outside the try, so an exception from the copy itself still reaches the
            // caller.
            const typename List::value_type element = list[i];
            try {
                fn(element, static_cast<int>(i), list);
            } catch (...) { }
        }
    }

    // A sorted copy; compare returns a negative, zero or positive number.
    template <typename List, typename Compare> static List sort(const List& list, Compare&& compare)
    {
        List result = list;
        // std::sort needs a strict ordering, so compare must give 0 for equal elements and
        // contradict itself for no pair. The relative order of equal elements is not guaranteed.
        std::sort(result.begin(), result.end(), [&](const auto& a, const auto& b) { return compare(a, b) < 0; });
        return result;
    }

    // {1, nullopt, 3} becomes {1, 3}, with plain values as elements.
    template <template <typename...> class List, typename T>
    static List<T> clearNull(const List<std::optional<T>>& list)
    {
        List<T> result;
        for (const auto& element : list) {
            if (element)
                result.push_back(*element);
        }
        return result;
    }

    // Running totals: {1, 2, 3} gives {1, 3, 6}. The total has the element type, which must be
    // wide enough for the sums.
    template <typename List> static List cumulativeSum(const List& numbers)
    {
        List result;
        typename List::value_type total {};
        for (const auto& number : numbers) {
            total += number;
            result.push_back(total);
        }
        return result;
    }

    // {a, b, c} with gap g gives {a, g, b, g, c}; a list of one element gets no gap.
    template <typename List> static List insertBetweenGap(const List& list, const typename List::value_type& gap)
    {
        List result;
        for (std::size_t i = 0; i < static_cast<std::size_t>(list.size()); ++i) {
            if (i > 0)
                result.push_back(gap);
            result.push_back(list[i]);
        }
        return result;
    }

    template <typename List> static bool shallowEqual(const List& a, const List& b)
    {
        if (a.size() != b.size())
            return false;
        // The size check above keeps b[i] in range. Elements are compared by their own ==, so a
        // list holding a NaN differs even from itself.
        for (std::size_t i = 0; i < static_cast<std::size_t>(a.size()); ++i) {
            if (!(a[i] == b[i]))
                return false;
        }
        return true;
    }

    // The list itself (shared, not copied, for a QList) up to 4 elements, else its first 4.
    template <typename List> static List limit(const List& list)
    {
        if (list.size() <= 4)
            return list;
        // More than 4 elements are certain here, so begin() + 4 stays within the list.
        return List(list.begin(), list.begin() + 4);
    }
};

// Operations on a list that may be absent.
class WNullListExtension {
public:
    // Absence is tested first, so the list is reached only when there is one.
    template <typename List> static bool isBlank(const std::optional<List>& list) { return !list || list->size() == 0; }
    template <typename List> static bool isNotBlank(const std::optional<List>& list) { return !isBlank(list); }
};

#pragma once
// What a worker thread hands back to the thread that asked for its work: the
// result, or the error it met. The asker then meets that error as if it had
// done the work itself; no error ever ends a worker thread.

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

template <typename T>
class Outcome {
public:
    // Runs the work and keeps what it gave or threw.
    template <typename Work>
    static Outcome of(Work&& work)
    {
        Outcome outcome;
        try {
            outcome.m_value.emplace(std::forward<Work>(work)());
        } catch (...) {
            outcome.m_error = std::current_exception();
        }
        return outcome;
    }

    // The result when the work succeeded, else the fallback; the error stays unthrown.
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }

    // The result, or the worker's error thrown again.
    T take()
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return std::move(*m_value);
    }

private:
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

// The work's outcome, run on the calling thread (a worker's).
template <typename Work>
auto outcomeOf(Work&& work)
{
    return Outcome<std::decay_t<decltype(work())>>::of(std::forward<Work>(work));
}

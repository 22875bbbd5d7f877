// The ordered object list that every game pass walks. Iteration steps to the
// next entry before the body runs on the current one, so the visited object may
// remove itself, an object removed by another during the pass is not visited,
// and an object appended during the pass is visited unless it was appended
// while the last entry was being visited. The visited object stays alive until
// the body is done with it, even if it left the list meanwhile.
#pragma once

#include <cstddef>
#include <memory>

template <typename T> class TList {
    struct Node {
        std::shared_ptr<T> value;
        std::shared_ptr<Node> next; // kept when the node leaves, so a pass parked here moves on
        Node* prev = nullptr;
        bool removed = false;
    };

public:
    class Iterator {
    public:
        explicit Iterator(std::shared_ptr<Node> node) { Land(std::move(node)); }
        const std::shared_ptr<T>& operator*() const { return value_; }
        Iterator& operator++() {
            Land(std::move(next_));
            return *this;
        }
        bool operator==(const Iterator& other) const { return cur_ == other.cur_; }

    private:
        void Land(std::shared_ptr<Node> node) {
            while (node && node->removed) node = node->next;
            cur_ = std::move(node);
            if (cur_) {
                next_ = cur_->next;
                value_ = cur_->value;
            } else {
                next_.reset();
                value_.reset();
            }
        }
        std::shared_ptr<Node> cur_, next_;
        std::shared_ptr<T> value_;
    };

    TList() = default;
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;
    ~TList() { Clear(); }

    Iterator begin() const { return Iterator(head_.next); }
    Iterator end() const { return Iterator(nullptr); }

    void Append(std::shared_ptr<T> value) {
        auto node = std::make_shared<Node>();
        node->value = std::move(value);
        node->prev = tail_;
        tail_->next = node;
        tail_ = node.get();
        count_++;
    }

    // Removes the first entry holding `value`; nothing happens if it is not listed.
    void Remove(const T* value) {
        for (Node* n = head_.next.get(); n; n = n->next.get()) {
            if (n->value.get() == value) {
                Unlink(n);
                return;
            }
        }
    }
    void Remove(const std::shared_ptr<T>& value) { Remove(value.get()); }

    void Clear() {
        // Unlink from the back so that no node's destruction recurses down a long chain.
        while (tail_ != &head_) Unlink(tail_);
    }

    size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    std::shared_ptr<T> First() const { return head_.next ? head_.next->value : nullptr; }
    std::shared_ptr<T> Last() const { return tail_ != &head_ ? tail_->value : nullptr; }

private:
    void Unlink(Node* n) {
        std::shared_ptr<Node> self = n->prev->next; // keeps n alive while it is cut out
        n->removed = true;
        n->value.reset();
        n->prev->next = n->next;
        if (n->next)
            n->next->prev = n->prev;
        else
            tail_ = n->prev;
        n->prev = nullptr;
        count_--;
    }

    Node head_;
    Node* tail_ = &head_;
    size_t count_ = 0;
};

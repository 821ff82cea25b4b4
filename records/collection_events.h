// Change notifications of the record collections. A pane that shows the records of a
// collection subscribes to it and keeps its own rows or nodes up to date; the collection
// knows nothing of the panes. Clearing a collection tells no one (the panes are emptied
// by whoever empties the stores).
#pragma once
#include <algorithm>
#include <vector>

namespace vt {

template <class T>
class CollectionListener {
 public:
  virtual ~CollectionListener() = default;
  // The record has joined the collection. False when the listener could not take it in;
  // the collection's Add then reports false (the record stays in the collection).
  virtual bool Added(const T& item) {
    (void)item;
    return true;
  }
  // The record is about to leave the collection (it is still in it).
  virtual void Removing(const T& item) { (void)item; }
  // The record was edited in place (its key is the same).
  virtual void Changed(const T& item) { (void)item; }
};

template <class T>
class CollectionEvents {
 public:
  void Subscribe(CollectionListener<T>* l) {
    if (l && std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) listeners_.push_back(l);
  }
  void Unsubscribe(CollectionListener<T>* l) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
  }
  // Subscribes the listener (on) or unsubscribes it.
  void Follow(CollectionListener<T>* l, bool on) {
    if (on)
      Subscribe(l);
    else
      Unsubscribe(l);
  }
  std::size_t count() const { return listeners_.size(); }
  // Every listener hears of it, also after one refused.
  bool NotifyAdded(const T& item) const {
    bool ok = true;
    for (std::size_t i = 0; i < listeners_.size(); ++i) ok = listeners_[i]->Added(item) && ok;
    return ok;
  }
  void NotifyRemoving(const T& item) const {
    for (std::size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->Removing(item);
  }
  void NotifyChanged(const T& item) const {
    for (std::size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->Changed(item);
  }

 private:
  std::vector<CollectionListener<T>*> listeners_;
};

// While one exists, a pane's list (ContactList, NotebookList) does not follow its
// collections; at its end it follows them again, as before, and is filled once. For a
// command that adds many records: a row put in its sorted place for each would move every
// row below it.
template <class List>
class RefillOnce {
 public:
  explicit RefillOnce(List& list) : list_(list), following_(list.Listening()) { list_.Listen(false); }
  ~RefillOnce() {
    list_.Listen(following_);
    if (following_) list_.Refill();
  }
  RefillOnce(const RefillOnce&) = delete;
  RefillOnce& operator=(const RefillOnce&) = delete;

 private:
  List& list_;
  bool following_;
};

}  // namespace vt

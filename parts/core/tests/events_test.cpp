/*
 * Checks that an event subject calls its observers in the order they were added, with the sender
 * given or else its default one, and that a muted event reaches nobody. Recording observers write
 * their name, event number, sender and arguments into a log shared within a test, so one list
 * shows both order and origin. Forwarding observers have a subject of their own, and chains of
 * them show that each link passes itself on as the sender. The last tests change the observer
 * list, or destroy observers, from inside a running notification.
 */
#include "parts/core/events.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using partsengine::CEventObserverBase;
using partsengine::CEventSubject;

// The sender is a bare pointer, compared by address and in one test cast back to its type, so the
// sending objects have to live as long as the log is read. The event number is the same one that
// indexes the subject's muted flags.
struct Received {
  std::string who;
  int32_t event;
  IEventSender* sender;
  std::vector<int32_t> args;
};

// Records every event into a log that several observers may share.
class EventLog final : public IEventObserver {
 public:
  EventLog(std::string name, std::vector<Received>* log) : name_(std::move(name)), log_(log) {}

  // Runs inside OnClick after the call was recorded.
  std::function<void()> onClick;

  // The number each handler passes on has to match the event's index in the subject, because the
  // tests use it for the muted flags and compare it with the kEvent constants.
  void OnFirstUpdate(IEventSender* s) override { Add(0, s, {}); }
  void OnMouseEnter(IEventSender* s, int32_t x, int32_t y) override { Add(1, s, {x, y}); }
  void OnMouseMove(IEventSender* s, int32_t x, int32_t y) override { Add(2, s, {x, y}); }
  void OnMouseLeave(IEventSender* s, int32_t x, int32_t y) override { Add(3, s, {x, y}); }
  void OnMouseWheel(IEventSender* s, int32_t f, int32_t b) override { Add(4, s, {f, b}); }
  void OnClick(IEventSender* s, int32_t x, int32_t y, int32_t key) override {
    // Recorded before the hook runs, so a notification nested in the hook comes later in the log
    // than the click that set it off.
    Add(5, s, {x, y, key});
    if (onClick) onClick();
  }
  void OnMouseOver(IEventSender* s, int32_t x, int32_t y, int32_t t) override {
    Add(6, s, {x, y, t});
  }
  void OnSwipeBegin(IEventSender* s) override { Add(7, s, {}); }
  void OnSwipe(IEventSender* s, int32_t x, int32_t y, int32_t px, int32_t py,
               int32_t inertia) override {
    Add(8, s, {x, y, px, py, inertia});
  }
  void OnSwipeEnd(IEventSender* s) override { Add(9, s, {}); }
  void OnDragBegin(IEventSender* s) override { Add(10, s, {}); }
  void OnDrag(IEventSender* s, int32_t sx, int32_t sy, int32_t x, int32_t y) override {
    Add(11, s, {sx, sy, x, y});
  }
  void OnDragEnd(IEventSender* s) override { Add(12, s, {}); }
  void OnPressBegin(IEventSender* s, int32_t n) override { Add(13, s, {n}); }
  void OnPress(IEventSender* s, int32_t n, int32_t x, int32_t y) override { Add(14, s, {n, x, y}); }
  void OnRelease(IEventSender* s, int32_t n, int32_t x, int32_t y) override {
    Add(15, s, {n, x, y});
  }
  void OnPressEnd(IEventSender* s, int32_t n) override { Add(16, s, {n}); }
  void OnKeyDown(IEventSender* s, int32_t k) override { Add(17, s, {k}); }
  void OnKeyHeld(IEventSender* s, int32_t k) override { Add(18, s, {k}); }
  void OnKeyRepeat(IEventSender* s, int32_t k) override { Add(19, s, {k}); }
  void OnKeyUp(IEventSender* s, int32_t k) override { Add(20, s, {k}); }
  void OnSelect(IEventSender* s) override { Add(21, s, {}); }
  void OnUnselect(IEventSender* s) override { Add(22, s, {}); }
  void OnScrollChange(IEventSender* s, int32_t p, int32_t r) override { Add(23, s, {p, r}); }
  void OnTextChange(IEventSender* s) override { Add(24, s, {}); }
  void OnCheckChange(IEventSender* s, int32_t c) override { Add(25, s, {c}); }
  void OnItemSelect(IEventSender* s, int32_t i) override { Add(26, s, {i}); }
  void OnInputEnd(IEventSender* s) override { Add(27, s, {}); }

 private:
  void Add(int32_t event, IEventSender* sender, std::vector<int32_t> args) {
    log_->push_back({name_, event, sender, std::move(args)});
  }
  std::string name_;
  std::vector<Received>* log_;
};

// Carries no data; the tests tell two senders apart by address.
class Sender final : public IEventSender {};

// Joins the names without a separator: "AA1xyBz" reads A, A1, x, y, B, z.
std::string Names(const std::vector<Received>& log) {
  std::string out;
  for (const Received& r : log) out += r.who;
  return out;
}

// Each notification, called with the sender given (null for the default).
struct NotifyCase {
  int32_t event;
  std::function<void(CEventSubject&, IEventSender*)> notify;
  std::vector<int32_t> args;
};

// The rows stand in event-number order, row n holding event n, and the mute test relies on this
// when it takes the next row as a different event. Arguments such as 5, 6, 7, 8 for the drag make
// a swap on the way show up.
const std::vector<NotifyCase>& AllNotifications() {
  using S = CEventSubject;
  using P = IEventSender*;
  static const std::vector<NotifyCase> cases = {
      {0, [](S& s, P p) { s.NotifyFirstUpdate(p); }, {}},
      {1, [](S& s, P p) { s.NotifyMouseEnter(11, 12, p); }, {11, 12}},
      {2, [](S& s, P p) { s.NotifyMouseMove(21, 22, p); }, {21, 22}},
      {3, [](S& s, P p) { s.NotifyMouseLeave(31, 32, p); }, {31, 32}},
      {4, [](S& s, P p) { s.NotifyMouseWheel(2, 3, p); }, {2, 3}},
      {5, [](S& s, P p) { s.NotifyClick(10, 20, 4, p); }, {10, 20, 4}},
      {6, [](S& s, P p) { s.NotifyMouseOver(61, 62, 350, p); }, {61, 62, 350}},
      {7, [](S& s, P p) { s.NotifySwipeBegin(p); }, {}},
      {8, [](S& s, P p) { s.NotifySwipe(1, 2, -3, -4, 1, p); }, {1, 2, -3, -4, 1}},
      {9, [](S& s, P p) { s.NotifySwipeEnd(p); }, {}},
      {10, [](S& s, P p) { s.NotifyDragBegin(p); }, {}},
      {11, [](S& s, P p) { s.NotifyDrag(5, 6, 7, 8, p); }, {5, 6, 7, 8}},
      {12, [](S& s, P p) { s.NotifyDragEnd(p); }, {}},
      {13, [](S& s, P p) { s.NotifyPressBegin(42, p); }, {42}},
      {14, [](S& s, P p) { s.NotifyPress(43, 9, 10, p); }, {43, 9, 10}},
      {15, [](S& s, P p) { s.NotifyRelease(44, 11, 12, p); }, {44, 11, 12}},
      {16, [](S& s, P p) { s.NotifyPressEnd(45, p); }, {45}},
      {17, [](S& s, P p) { s.NotifyKeyDown(0x0D, p); }, {0x0D}},
      {18, [](S& s, P p) { s.NotifyKeyHeld(0x20, p); }, {0x20}},
      {19, [](S& s, P p) { s.NotifyKeyRepeat(0x26, p); }, {0x26}},
      {20, [](S& s, P p) { s.NotifyKeyUp(0x28, p); }, {0x28}},
      {21, [](S& s, P p) { s.NotifySelect(p); }, {}},
      {22, [](S& s, P p) { s.NotifyUnselect(p); }, {}},
      {23, [](S& s, P p) { s.NotifyScrollChange(70, 300, p); }, {70, 300}},
      {24, [](S& s, P p) { s.NotifyTextChange(p); }, {}},
      {25, [](S& s, P p) { s.NotifyCheckChange(1, p); }, {1}},
      {26, [](S& s, P p) { s.NotifyItemSelect(6, p); }, {6}},
      {27, [](S& s, P p) { s.NotifyInputEnd(p); }, {}},
  };
  return cases;
}

TEST(PartsEvents, EachNotificationCallsItsOperationWithItsSenderUnlessMuted) {
  // An event added to the subject without a row here fails at this point instead of going
  // untested.
  ASSERT_EQ(AllNotifications().size(), size_t(partsengine::kEventCount));
  for (const NotifyCase& c : AllNotifications()) {
    SCOPED_TRACE(c.event);
    std::vector<Received> log;
    EventLog a("a", &log), b("b", &log);
    Sender defaultSender, explicitSender;
    CEventSubject subject;
    subject.defaultSender = &defaultSender;
    subject.AddObserver(&a);
    subject.AddObserver(&b);

    c.notify(subject, nullptr);
    c.notify(subject, &explicitSender);
    // Two observers times two calls. The first two entries come from the call with a null sender
    // and carry the default one.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(Names(log), "abab");
    for (size_t i = 0; i < log.size(); ++i) {
      EXPECT_EQ(log[i].event, c.event);
      EXPECT_EQ(log[i].args, c.args);
      EXPECT_EQ(log[i].sender, i < 2 ? static_cast<IEventSender*>(&defaultSender)
                                     : static_cast<IEventSender*>(&explicitSender));
    }

    // Muting this event stops it whatever the sender; the others still go out.
    log.clear();
    subject.muted[c.event] = true;
    c.notify(subject, nullptr);
    c.notify(subject, &explicitSender);
    EXPECT_TRUE(log.empty());
    // The next event stands for the ones that are not muted; the remainder leads from 27 back to
    // 0.
    const NotifyCase& other = AllNotifications()[(c.event + 1) % partsengine::kEventCount];
    other.notify(subject, nullptr);
    EXPECT_EQ(Names(log), "ab");
  }
}

TEST(PartsEvents, SubjectListEdgeCases) {
  struct Case {
    const char* name;
    // Given the subject and three observers a, b, c.
    std::function<void(CEventSubject&, EventLog&, EventLog&, EventLog&)> setup;
    const char* delivered;
  };
  const Case cases[] = {
      {"empty subject", [](CEventSubject&, EventLog&, EventLog&, EventLog&) {}, ""},
      {"duplicate add keeps one entry",
       [](CEventSubject& s, EventLog& a, EventLog& b, EventLog&) {
         s.AddObserver(&a);
         s.AddObserver(&b);
         // The second add neither repeats a nor moves it to the end, which would give "aba" or
         // "ba".
         s.AddObserver(&a);
       },
       "ab"},
      {"removing the second of three keeps the order",
       [](CEventSubject& s, EventLog& a, EventLog& b, EventLog& c) {
         s.AddObserver(&a);
         s.AddObserver(&b);
         s.AddObserver(&c);
         s.RemoveObserver(&b);
       },
       "ac"},
      {"null and absent observers change nothing",
       [](CEventSubject& s, EventLog& a, EventLog&, EventLog& c) {
         // A null entry kept in the list would be called through at the next click, so the add has
         // to drop it.
         s.AddObserver(nullptr);
         s.AddObserver(&c);
         s.AddObserver(&a);
         s.RemoveObserver(nullptr);
         s.RemoveObserver(&c);
         s.RemoveObserver(&c);
       },
       "a"},
      {"an observer removed and added again goes to the end",
       [](CEventSubject& s, EventLog& a, EventLog& b, EventLog&) {
         s.AddObserver(&a);
         s.AddObserver(&b);
         s.RemoveObserver(&a);
         s.AddObserver(&a);
       },
       "ba"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Received> log;
    // The third observer is the variable d because c already names the case; its name in the log
    // is still "c".
    EventLog a("a", &log), b("b", &log), d("c", &log);
    CEventSubject subject;
    c.setup(subject, a, b, d);
    subject.NotifyClick(10, 20, 1);
    EXPECT_EQ(Names(log), c.delivered);
    for (const Received& r : log) EXPECT_EQ(r.sender, nullptr);  // no default sender set
  }
}

// A component in the middle of a chain; records what passes through before forwarding.
class Forwarder final : public CEventObserverBase {
 public:
  Forwarder(std::string name, std::vector<Received>* log) : name_(std::move(name)), log_(log) {}
  // Only mouse-over is recorded. Other events go through the base handlers and leave no entry for
  // the forwarder, which is why the click further down logs just the leaves.
  void OnMouseOver(IEventSender* s, int32_t x, int32_t y, int32_t t) override {
    log_->push_back({name_, 6, s, {x, y, t}});
    // This call carries the event on to the forwarder's own observers; without it the chain would
    // end here.
    CEventObserverBase::OnMouseOver(s, x, y, t);
  }

 private:
  std::string name_;
  std::vector<Received>* log_;
};

TEST(PartsEvents, ChainsDeliverDepthFirstWithEachForwarderAsSender) {
  // controller -> A -> (A1 -> leaf x, leaf y), B -> leaf z
  std::vector<Received> log;
  Sender controller;
  CEventSubject subject;
  subject.defaultSender = &controller;
  Forwarder a("A", &log), a1("A1", &log), b("B", &log);
  EventLog x("x", &log), y("y", &log), z("z", &log);
  subject.AddObserver(&a);
  subject.AddObserver(&b);
  a.AddObserver(&a1);
  a.AddObserver(&y);
  a1.AddObserver(&x);
  b.AddObserver(&z);

  subject.NotifyMouseOver(3, 4, 300);
  // Each forwarder finishes its whole branch before its next sibling is called: A, then A1 with x
  // below it, then y, and only then B with z.
  EXPECT_EQ(Names(log), "AA1xyBz");
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0].sender, static_cast<IEventSender*>(&controller));
  EXPECT_EQ(log[1].sender, static_cast<IEventSender*>(&a));
  EXPECT_EQ(log[2].sender, static_cast<IEventSender*>(&a1));
  EXPECT_EQ(log[3].sender, static_cast<IEventSender*>(&a));
  EXPECT_EQ(log[4].sender, static_cast<IEventSender*>(&controller));
  EXPECT_EQ(log[5].sender, static_cast<IEventSender*>(&b));
  for (const Received& r : log) EXPECT_EQ(r.args, (std::vector<int32_t>{3, 4, 300}));

  // A receiver gets the forwarding object back from the sender it was given.
  EXPECT_EQ(dynamic_cast<Forwarder*>(log[2].sender), &a1);
  EXPECT_EQ(dynamic_cast<Forwarder*>(log[0].sender), nullptr);

  // An explicit sender stops at the first forwarder: the forwarder names itself.
  log.clear();
  Sender other;
  subject.NotifyClick(1, 2, 2, &other);
  ASSERT_EQ(Names(log), "xyz");
  EXPECT_EQ(log[0].sender, static_cast<IEventSender*>(&a1));
  EXPECT_EQ(log[1].sender, static_cast<IEventSender*>(&a));
  EXPECT_EQ(log[2].sender, static_cast<IEventSender*>(&b));

  // A muted event stops at the level that mutes it.
  log.clear();
  // The flag sits in A's own subject, so A itself is still called by the level above and recorded.
  // A1, x and y hear nothing, and B's branch is untouched.
  a.subject.muted[partsengine::kEventMouseOver] = true;
  subject.NotifyMouseOver(5, 6, 0);
  EXPECT_EQ(Names(log), "ABz");
}

TEST(PartsEvents, FirstUpdateGoesOutOnceFromAComponentWithThreeChildren) {
  std::vector<Received> log;
  EventLog watcher("w", &log);
  CEventObserverBase component;
  component.AddObserver(&watcher);
  Sender children[3];
  // The first child's call sends the component's own event and uses up its one first update; the
  // other two calls and the explicit send after the loop add nothing.
  for (Sender& child : children) component.OnFirstUpdate(&child);
  component.SendFirstUpdateOnce();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].event, partsengine::kEventFirstUpdate);
  EXPECT_EQ(log[0].sender, static_cast<IEventSender*>(&component));
  EXPECT_TRUE(component.firstUpdateSent);

  // A view that sends its own first update first blocks the later ones from its children.
  CEventObserverBase view;
  view.AddObserver(&watcher);
  log.clear();
  view.SendFirstUpdateOnce();
  view.OnFirstUpdate(&children[0]);
  // The one entry is the view's own; the child's call added none.
  EXPECT_EQ(log.size(), 1u);
}

TEST(PartsEvents, HandlersMayChangeTheListTheyAreCalledFrom) {
  std::vector<Received> log;
  CEventSubject subject;

  // a removes itself, b removes and destroys the later d, c adds e; then a nested notification
  // from c removes f before the outer pass reaches it. ASan reports any touch of d or f.
  EventLog a("a", &log), b("b", &log), c("c", &log), e("e", &log);
  auto d = std::make_unique<EventLog>("d", &log);
  auto f = std::make_unique<EventLog>("f", &log);
  subject.AddObserver(&a);
  subject.AddObserver(&b);
  subject.AddObserver(&c);
  subject.AddObserver(d.get());
  subject.AddObserver(f.get());
  bool nested = false;
  a.onClick = [&] { subject.RemoveObserver(&a); };
  b.onClick = [&] {
    // The observer has to leave the list before it is destroyed, or the list would keep a dangling
    // pointer. b runs again in the nested pass with d already null; removing null and resetting an
    // empty pointer both do nothing.
    subject.RemoveObserver(d.get());
    d.reset();
  };
  c.onClick = [&] {
    // c runs more than once, and the later adds of e are dropped as duplicates.
    subject.AddObserver(&e);
    // Without this stop c would start another pass from inside the nested one, without end. The
    // flag is set before the nested call for the same reason, and it stays set for later clicks.
    if (nested) return;
    nested = true;
    subject.NotifyClick(0, 0, 2);  // runs over b, c, f: f is still in the list
    subject.RemoveObserver(f.get());
    f.reset();
  };
  subject.NotifyClick(1, 1, 1);
  // The outer pass calls a, b, c and stops there (d and f are gone, e came during it). The
  // nested pass started after e was added, so it calls b, c, f and e.
  EXPECT_EQ(Names(log), "abcbcfe");
  std::vector<int32_t> keys;
  // The third click argument is the key, which tells the passes apart: 1 marks the outer click and
  // 2 the nested one. Read together with the names, the outer pass is a, b, c and the nested one
  // b, c, f, e.
  for (const Received& r : log) keys.push_back(r.args[2]);
  EXPECT_EQ(keys, (std::vector<int32_t>{1, 1, 1, 2, 2, 2, 2}));
  EXPECT_EQ(subject.GetObservers(), (partsengine::ObserverList{&b, &c, &e}));

  log.clear();
  subject.NotifyClick(2, 2, 1);
  EXPECT_EQ(Names(log), "bce");
}

TEST(PartsEvents, ObserverAddedDuringANotificationWaitsForTheNextOne) {
  std::vector<Received> log;
  CEventSubject subject;
  EventLog a("a", &log), late("l", &log);
  subject.AddObserver(&a);
  a.onClick = [&] { subject.AddObserver(&late); };
  subject.NotifyClick(0, 0, 1);
  // What a pass covers is settled when it starts, so l, added behind a while a is being called, is
  // not reached.
  EXPECT_EQ(Names(log), "a");
  subject.NotifyClick(0, 0, 1);
  // The log was not cleared: the first a is from the earlier click, and the second click gives
  // "al". During it a adds l again, which changes nothing.
  EXPECT_EQ(Names(log), "aal");
}

}  // namespace

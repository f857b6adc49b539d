// The UI tree: placement in canvas units, paths, activation and the component calls, destruction
// at the end of the frame.
#include "Platform/Runtime.h"
#include "Platform/UI/Behaviour.h"
#include "Platform/UI/Panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Platform::UI;

// A 540 x 960 screen: the canvas is 1080 x 1920 units, centred on (0, 0).
struct NodeTest : ::testing::Test {
    Platform::Runtime runtime{"1.0", 540, 960};
    // Bound to the runtime above, so it must stay declared after it: members are initialised in
    // that order.
    Canvas& canvas = runtime.Canvas();
};

// x and y are the lower left corner, as y grows upwards. A mismatch is reported at the lines in
// here, not at the caller's.
void ExpectRect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

TEST_F(NodeTest, PlacementFollowsAnchorPivotPositionAndScale) {
    EXPECT_EQ(runtime.CanvasSize(), Vec2(1080, 1920));
    Panel& parent = canvas.Add<Panel>("Parent");
    parent.size = {400, 200};
    parent.localPosition = {100, 50};
    // With anchor and pivot at the centre, the pivot lands at (100, 50); half the size, (200,
    // 100), comes off to reach the corner.
    ExpectRect(parent.WorldRect(), -100, -50, 400, 200);

    Panel& child = parent.Add<Panel>("Child");
    child.size = {40, 20};
    child.anchor = {1, 1};
    child.pivot = {1, 1};
    // Top-right corner of the child on the top-right corner of the parent.
    ExpectRect(child.WorldRect(), 260, 130, 40, 20);
    // The world position is that of the pivot, here the shared corner: -100 + 400 and -50 + 200.
    EXPECT_EQ(child.WorldPosition(), Vec2(300, 150));

    // A scaled parent scales the child's size and its offset from the anchor.
    parent.scale = {2, 2};
    child.localPosition = {-10, 0};
    Rect r = child.WorldRect();
    EXPECT_FLOAT_EQ(r.width, 80);
    // Scaling keeps the parent's pivot at (100, 50) and makes it 800 wide, so its right edge is at
    // 500; the child's offset of -10 doubles to -20.
    EXPECT_FLOAT_EQ(r.Right(), 100 + 400 - 20);
    EXPECT_EQ(child.WorldScale(), Vec2(2, 2));

    // The target has to be converted back through the parent's scale: from its corner at (500,
    // 250) that takes a local offset of (-250, -125). The checks allow for rounding.
    child.SetWorldPosition({0, 0});
    EXPECT_NEAR(child.WorldPosition().x, 0, 1e-4);
    EXPECT_NEAR(child.WorldPosition().y, 0, 1e-4);
}

TEST_F(NodeTest, StretchedAxesFollowTheParentAndCentreWhenCapped) {
    Panel& column = canvas.Add<Panel>("Column");
    // The last two margins are top 10 and bottom 20; a maximum of 0 leaves the height uncapped.
    column.stretch = {true, true, Padding(64, 64, 10, 20), 600, 0};
    runtime.Layout();
    // 1080 - 128 = 952 is capped to 600 and centred; the height keeps the margins.
    ExpectRect(column.WorldRect(), -300, -960 + 20, 600, 1920 - 30);
    runtime.SetScreenSize(1600, 900);
    runtime.Layout();
    // The cap still decides the width, which needs a canvas of at least 600 + 128 = 728 units.
    EXPECT_FLOAT_EQ(column.WorldRect().width, 600);
    EXPECT_NEAR(column.WorldRect().Center().x, 0, 1e-3);
    // A stretched node moved along a stretched axis leaves its place by that much (a slide).
    column.localPosition.x = 500;
    EXPECT_NEAR(column.WorldRect().Center().x, 500, 1e-3);
}

TEST_F(NodeTest, PathsFindNodesDirectlyAndAtAnyDepth) {
    Panel& screen = canvas.Add<Panel>("Screen");
    Panel& body = screen.Add<Panel>("Body");
    Panel& card = body.Add<Panel>("Card");
    Panel& ok = card.Add<Panel>("OK");
    EXPECT_EQ(canvas.Find("Screen/Body/Card/OK"), &ok);
    EXPECT_EQ(canvas.Find("Screen//OK"), &ok);
    // After the skipped levels a single slash again means a direct child, so OK must sit right
    // under Card.
    EXPECT_EQ(canvas.Find("Screen//Card/OK"), &ok);
    EXPECT_EQ(canvas.Find("Screen/OK"), nullptr);
    EXPECT_EQ(canvas.Find("Nothing//OK"), nullptr);
    EXPECT_EQ(ok.Path(), "Screen/Body/Card/OK");
    EXPECT_TRUE(screen.Contains(ok));
    EXPECT_FALSE(ok.Contains(screen));
    // Accepting a descendant as the parent would close the tree into a loop.
    EXPECT_THROW(screen.SetParent(ok), std::invalid_argument);
}

// Logs the calls it gets, so a test can compare their exact order. The log is held by reference
// and must outlive the component.
struct Recorder : Behaviour {
    Recorder(Node& node, std::vector<std::string>& log, std::string name) : Behaviour(node), log(log), name(std::move(name)) {
        // The parameter hides the member and is already moved from, so the name is read through
        // this.
        log.push_back(this->name + " created");
    }
    void OnEnable() override { log.push_back(name + " enable"); }
    void OnDisable() override { log.push_back(name + " disable"); }
    void Start() override { log.push_back(name + " start"); }
    void Update() override { log.push_back(name + " update"); }
    void OnDestroy() override { log.push_back(name + " destroy"); }
    std::vector<std::string>& log;
    std::string name;
};

TEST_F(NodeTest, ComponentsFollowTheActiveHierarchy) {
    std::vector<std::string> log;
    Panel& screen = canvas.Add<Panel>("Screen");
    screen.SetActive(false);
    Panel& part = screen.Add<Panel>("Part");
    // The constructor runs at once even below an inactive node; OnEnable waits until the whole
    // chain of parents is active.
    part.AddComponent<Recorder>(log, "part");
    EXPECT_EQ(log, (std::vector<std::string>{"part created"}));
    runtime.Frame(0.01f);
    EXPECT_EQ(log.size(), 1u) << "nothing runs below an inactive node";

    screen.SetActive(true);
    runtime.Frame(0.01f);
    runtime.Frame(0.01f);
    // Two frames give two updates but a single start, which comes after the enable and before the
    // first update.
    EXPECT_EQ(log, (std::vector<std::string>{"part created", "part enable", "part start", "part update", "part update"}));

    log.clear();
    // No frame runs in this part, so the log shows what SetActive calls directly. Switching the
    // screen off adds nothing, because the part is already disabled.
    part.SetActive(false);
    screen.SetActive(false);
    part.SetActive(true);
    EXPECT_EQ(log, (std::vector<std::string>{"part disable"})) << "a node under an inactive parent stays disabled";
    screen.SetActive(true);
    EXPECT_EQ(log, (std::vector<std::string>{"part disable", "part enable"}));

    log.clear();
    screen.Destroy();
    EXPECT_EQ(canvas.Child("Screen"), &screen) << "removed at the end of the frame";
    runtime.Frame(0.01f);
    EXPECT_EQ(canvas.Child("Screen"), nullptr);
    // The node still gets its update in the frame that removes it, and is disabled before it is
    // destroyed. No second start appears after the earlier re-enable.
    EXPECT_EQ(log, (std::vector<std::string>{"part update", "part disable", "part destroy"}));
}

TEST_F(NodeTest, ComponentsMayChangeTheTreeWhileTheyUpdate) {
    // Adds, reorders and destroys its own siblings from within Update, while the runtime is going
    // through the tree.
    struct Spawner : Behaviour {
        using Behaviour::Behaviour;
        void Update() override {
            Node& n = GetNode().Parent()->Add<Panel>("Spawned " + std::to_string(++count));
            n.SetAsLastSibling();
            if (count == 2) {
                // Spawned 1 was made in the previous frame and nothing else removes it, so the
                // lookup finds it.
                GetNode().Parent()->Child("Spawned 1")->Destroy();
            }
        }
        int count = 0;
    };
    Panel& holder = canvas.Add<Panel>("Holder");
    auto& spawner = holder.Add<Panel>("Spawner").AddComponent<Spawner>();
    for (int i = 0; i < 5; ++i) {
        runtime.Frame(0.01f);
    }
    // One update per frame: changing the list of siblings neither skips the spawner nor runs it
    // twice.
    EXPECT_EQ(spawner.count, 5);
    EXPECT_EQ(holder.Child("Spawned 1"), nullptr);
    EXPECT_NE(holder.Child("Spawned 5"), nullptr);
}

TEST_F(NodeTest, MovingANodeCanKeepWhereItIsDrawn) {
    Panel& a = canvas.Add<Panel>("A");
    a.localPosition = {200, 100};
    a.scale = {2, 2};
    Panel& b = canvas.Add<Panel>("B");
    b.localPosition = {-300, -50};
    Panel& dot = a.Add<Panel>("Dot");
    dot.size = {10, 10};
    dot.localPosition = {5, 5};
    Rect before = dot.WorldRect();
    // The dot's pivot is drawn at (210, 110) and its size is 20. Under the unscaled B that takes a
    // local position of (510, 160) and a scale of 2.
    dot.SetParent(b, true);
    Rect after = dot.WorldRect();
    EXPECT_NEAR(after.x, before.x, 1e-3);
    EXPECT_NEAR(after.y, before.y, 1e-3);
    EXPECT_NEAR(after.width, before.width, 1e-3);
    // Without the flag the drawn place is not promised, so only the parent is checked.
    dot.SetParent(a, false);
    EXPECT_EQ(dot.Parent(), &a);
}

} // namespace

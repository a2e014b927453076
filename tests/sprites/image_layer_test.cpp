// The timed image layer: block items, sprite lifetime over time, placement and fades, checked
// with a sprite that records what it is told.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "sprites/image_layer.h"

namespace {

struct RecordingSprite {
  float x = 0, y = 0, sx = 0, sy = 0, cx = 0, cy = 0, rotation = 0;
  uint8_t a = 0, r = 0, g = 0, b = 0;
  int draws = 0;
  void SetPosition(float px, float py) { x = px, y = py; }
  void SetScale(float px, float py) { sx = px, sy = py; }
  void SetRotationCenter(float px, float py) { cx = px, cy = py; }
  void SetRotation(float angle) { rotation = angle; }
  void SetColor(uint8_t pa, uint8_t pr, uint8_t pg, uint8_t pb) { a = pa, r = pr, g = pg, b = pb; }
  void Draw() { ++draws; }
};

ImageLayer Layer(int32_t start, int32_t end, int32_t load, int32_t fade = 0) {
  ImageLayer layer;
  layer.startTime = start;
  layer.endTime = end;
  layer.loadTime = load;
  layer.fade = fade;
  layer.scaleX0 = layer.scaleY0 = 100;
  return layer;
}

TEST(ImageLayer, ItemsAreReadInOrderAndTheFadeWordIsExact) {
  struct Case {
    const char* text;
    int32_t fade;
    const char* word;
  } cases[] = {
      {"pic.png 1 2 150 250 3 4 5 6 7 8 9 100 500 0 INFADE", 1, "INFADE"},
      {"pic.png 1 2 150 250 3 4 5 6 7 8 9 100 500 0 OUTFADE", 2, "OUTFADE"},
      {"pic.png 1 2 150 250 3 4 5 6 7 8 9 100 500 0 infade", 0, "infade"},
      {"pic.png 1 2 150 250 3 4 5 6 7 8 9 100 500 0 </DEMO>", 0, "</DEMO>"},
  };
  for (const Case& c : cases) {
    os::ScriptWordReader script(c.text);
    ImageLayer layer;
    char word[os::ScriptWordReader::kWordBuffer] = {};
    ReadImageLayerItems(script, layer, word);
    EXPECT_STREQ(layer.name, "pic.png");
    EXPECT_EQ(layer.x0, 1);
    EXPECT_EQ(layer.scaleY0, 250);
    EXPECT_EQ(layer.scaleSpeedY, 6);
    EXPECT_EQ(layer.rotationCenterY, 9);
    EXPECT_EQ(layer.startTime, 100);
    EXPECT_EQ(layer.endTime, 500);
    EXPECT_EQ(layer.loadTime, 0);
    EXPECT_EQ(layer.fade, c.fade);
    EXPECT_STREQ(word, c.word);
  }
}

TEST(ImageLayer, BlockCutOffAtTheEndReadsSafely) {
  os::ScriptWordReader script("pic.png 1 2");
  ImageLayer layer;
  char word[os::ScriptWordReader::kWordBuffer] = "<IMAGE>";
  ReadImageLayerItems(script, layer, word);
  EXPECT_EQ(layer.y0, 2);
  EXPECT_EQ(layer.endTime, 0);
  EXPECT_TRUE(script.AtEnd());
}

// Plays a layer over a list of times; returns per time: sprite present after the frame, drawn.
TEST(ImageLayer, SpriteLifetimeOverTime) {
  struct Step {
    int32_t t;
    bool exists;
    bool drawn;
  };
  struct Case {
    ImageLayer layer;
    bool existsAtLoad;
    std::vector<Step> steps;
  } cases[] = {
      // Load time 0: made at load, drawn from start to end - 1, kept at the end, gone after.
      {Layer(100, 500, 0), true, {{50, true, false}, {100, true, true}, {499, true, true}, {500, true, false},
                                  {501, false, false}}},
      // Load time 300, start 400: made at the first frame after 300.
      {Layer(400, 600, 300), false, {{300, false, false}, {301, true, false}, {400, true, true}}},
      // Load time at or past the end: made at the start.
      {Layer(100, 200, 250), false, {{99, false, false}, {100, true, true}}},
      // End before start: never drawn; a sprite made at load goes after the end.
      {Layer(300, 200, 0), true, {{150, true, false}, {200, true, false}, {201, false, false}, {300, false, false}}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<RecordingSprite> sprite;
    int made = 0;
    auto make = [&] {
      ++made;
      return std::make_unique<RecordingSprite>();
    };
    if (c.existsAtLoad) sprite = make();
    for (const Step& step : c.steps) {
      const int drawsBefore = sprite ? sprite->draws : 0;
      const bool hadSprite = sprite != nullptr;
      PlayImageLayer(c.layer, sprite, step.t, make);
      SCOPED_TRACE(step.t);
      EXPECT_EQ(sprite != nullptr, step.exists);
      const bool drawn = sprite && (hadSprite ? sprite->draws > drawsBefore : sprite->draws > 0);
      EXPECT_EQ(drawn, step.drawn);
    }
  }
}

TEST(ImageLayer, PlacementAtKnownTimes) {
  ImageLayer layer = Layer(100, 5000, 0);
  layer.x0 = 10;
  layer.y0 = 20;
  layer.speedX = 50;
  layer.speedY = -25;
  layer.scaleX0 = 150;  // whole part only: 1
  layer.scaleY0 = 250;  // 2
  layer.scaleSpeedX = 100;
  layer.rotationSpeed = 360;
  layer.rotationCenterX = 32;
  layer.rotationCenterY = 16;
  const ImagePlacement p = PlaceImageLayer(layer, 200);
  EXPECT_FLOAT_EQ(p.x, 110.0f);  // 50 px/s for 2 s
  EXPECT_FLOAT_EQ(p.y, -30.0f);
  EXPECT_FLOAT_EQ(p.scaleX, 1.0f + 200 * 100 / 10000.0f);
  EXPECT_FLOAT_EQ(p.scaleY, 2.0f);
  EXPECT_FLOAT_EQ(p.centerX, 32.0f);
  EXPECT_NEAR(p.rotation, 2.0f, 1e-6);  // 360 turns one radian per second
  layer.scaleX0 = 50;
  EXPECT_FLOAT_EQ(PlaceImageLayer(layer, 0).scaleX, 0.0f);
  layer.scaleX0 = -150;  // truncated toward zero: -1
  EXPECT_FLOAT_EQ(PlaceImageLayer(layer, 0).scaleX, -1.0f);
}

TEST(ImageLayer, FadeColoursAtTheEdges) {
  struct Case {
    int32_t fade, delta;
    uint8_t a, r;
  } cases[] = {
      {0, 0, 255, 255},   {0, 400, 255, 255}, {1, 0, 0, 255},   {1, 154, 154, 255}, {1, 254, 254, 255},
      {1, 255, 255, 255}, {2, 0, 255, 255},   {2, 100, 155, 155}, {2, 254, 1, 1},   {2, 255, 0, 0},
      {2, 399, 0, 0},
  };
  for (const Case& c : cases) {
    ImageLayer layer = Layer(0, 1000, 0, c.fade);
    const ImagePlacement p = PlaceImageLayer(layer, c.delta);
    SCOPED_TRACE(testing::Message() << "fade " << c.fade << " delta " << c.delta);
    EXPECT_EQ(p.alpha, c.a);
    EXPECT_EQ(p.red, c.r);
    EXPECT_EQ(p.green, c.r);
    EXPECT_EQ(p.blue, c.r);
  }
}

TEST(ImageLayer, LargeProductsWrapInsteadOfFaulting) {
  ImageLayer layer = Layer(0, 1 << 30, 0);
  layer.speedX = 1 << 20;
  const ImagePlacement p = PlaceImageLayer(layer, 1 << 12);  // 2^32 wraps to 0
  EXPECT_FLOAT_EQ(p.x, 0.0f);
}

}  // namespace

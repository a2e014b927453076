// The archive sprite on a headless device: what a load from the archive leaves behind in every
// failure case, the draw rules (loaded, visible, colour packed at draw time), placement, and the
// pixel operations with their bounds.
#include <cmath>
#include <memory>

#include "platform/os/settings.h"
#include "sprites/zip_sprite.h"
#include "tests/sprites/zip_fixture.h"

namespace {

using namespace ziptest;

// Each test gets a fresh folder whose demo.bin holds, all encrypted with the password from
// settings: a white 32x32 and a white 64x32 image, a red and a green image whose names differ only
// in case with the red one first, an empty entry, a three-byte entry that is not an image, and an
// 8x8 image with a 304-character name.
class ZipSpriteTest : public ZipDeviceTest {
 protected:
  void SetUp() override {
    ZipDeviceTest::SetUp();
    // An ASSERT that fails in the base SetUp returns only from that SetUp, so without this check
    // the archive could be written into whatever folder happens to be current.
    if (HasFatalFailure()) return;
    password_ = os::ArchivePassword();
    WriteArchive("demo.bin",
                 {Image("kadr.png", 32, 32, kWhite), Image("wide.png", 64, 32, kWhite), Image("dup.png", 32, 32, kRed),
                  Image("DUP.PNG", 32, 32, kGreen), {"empty.png", {}, false}, {"text.png", {'h', 'i', '!'}, false},
                  Image(std::string(300, 'n') + ".png", 8, 8, kWhite)},
                 password_);
  }

  // A null password means the archive's own; the four 255s are alpha, red, green and blue, so the
  // sprite modulates by opaque white and draws its image unchanged.
  std::unique_ptr<CZipSprite> Load(const char* name, const char* archive = "demo.bin", const char* password = nullptr) {
    return std::make_unique<CZipSprite>(archive, name, password ? password : password_.c_str(), 255, 255, 255, 255,
                                        device_.get());
  }

  std::string password_;
};

TEST_F(ZipSpriteTest, EntriesLoadWhateverTheCaseOfTheirName) {
  for (const char* name : {"kadr.png", "KADR.PNG", "Kadr.Png"}) {
    // The sprite of the previous pass is destroyed at the end of that pass, so this load has no
    // live sprite to share with and is expected to extract the entry again.
    auto sprite = Load(name);
    EXPECT_TRUE(sprite->Texture()) << name;
    EXPECT_TRUE(sprite->bGetLoaded()) << name;
    EXPECT_GT(sprite->FileDataSize(), 0u) << name;
  }
}

// Whatever fails, the sprite still reports loaded, Draw returns 0 and nothing reaches the frame.
// Only the non-image keeps its 3 bytes, because it was extracted whole and failed only when
// decoded.
TEST_F(ZipSpriteTest, EveryFailedLoadLeavesALoadedSpriteThatDrawsNothing) {
  ASSERT_TRUE(testsupport::WriteFile("garbage.bin", std::vector<uint8_t>(4000, 0x42)));
  const std::vector<uint8_t> good = testsupport::ReadFile("demo.bin");
  ASSERT_TRUE(testsupport::WriteFile("cut.bin", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)));
  struct Case {
    const char* what;
    const char* archive;
    std::string name;
    const char* password;
    size_t keptBytes;  // the entry's bytes are kept only when they were extracted whole
  } cases[] = {
      {"missing entry", "demo.bin", "missing.png", nullptr, 0},
      {"wrong password", "demo.bin", "kadr.png", "wrong", 0},
      {"empty entry", "demo.bin", "empty.png", nullptr, 0},
      {"not an image", "demo.bin", "text.png", nullptr, 3},
      {"name over 255 characters", "demo.bin", std::string(300, 'n') + ".png", nullptr, 0},
      {"missing archive", "none.bin", "kadr.png", nullptr, 0},
      {"garbage archive", "garbage.bin", "kadr.png", nullptr, 0},
      {"truncated archive", "cut.bin", "kadr.png", nullptr, 0},
  };
  // The sprites stay alive so that the frame read after the loop holds every failed sprite's Draw.
  std::vector<std::unique_ptr<CZipSprite>> sprites;
  for (const Case& c : cases) {
    auto sprite = Load(c.name.c_str(), c.archive, c.password);
    EXPECT_FALSE(sprite->Texture()) << c.what;
    EXPECT_EQ(sprite->FileDataSize(), c.keptBytes) << c.what;
    EXPECT_TRUE(sprite->bGetLoaded()) << c.what;
    EXPECT_EQ(sprite->Draw(), 0) << c.what;
    sprite->ReadSize();
    EXPECT_EQ(sprite->iGetSizeX(), 0) << c.what;
    sprites.push_back(std::move(sprite));
  }
  const auto frame = Frame();
  // The three points lie inside, at the centre of, and outside the 32x32 square that an image at
  // the origin would have covered.
  for (auto [x, y] : {std::pair{1, 1}, {16, 16}, {100, 100}}) EXPECT_TRUE(RgbNear(At(frame, x, y), 0)) << x << "," << y;
}

// Both dup.png (red) and DUP.PNG (green) match Dup.png, and the red one, written first, is the one
// loaded. Pixel (66,66) lies 16 in from the position (50,50).
TEST_F(ZipSpriteTest, TheFirstOfTwoEqualNamesIsLoaded) {
  auto sprite = Load("Dup.png");
  sprite->SetPosition(50, 50);
  EXPECT_EQ(sprite->Draw(), 0);
  EXPECT_TRUE(RgbNear(At(Frame(), 66, 66), kRed));
}

TEST_F(ZipSpriteTest, ANewSpriteDrawsItsImageUnchangedAtTheOrigin) {
  // The constructor packs its colour at once as 0xAARRGGBB, so 10, 20, 30, 40 become 0x0A, 0x14,
  // 0x1E, 0x28. SetColor, below, does not pack.
  CZipSprite sprite("demo.bin", "kadr.png", password_.c_str(), 10, 20, 30, 40, device_.get());
  EXPECT_TRUE(sprite.bGetVisible());
  EXPECT_EQ(sprite.fGetPositionX(), 0.0f);
  EXPECT_EQ(sprite.fGetPositionY(), 0.0f);
  EXPECT_EQ(sprite.fGetScaleX(), 1.0f);
  EXPECT_EQ(sprite.fGetScaleY(), 1.0f);
  EXPECT_EQ(sprite.fGetRotation(), 0.0f);
  EXPECT_EQ(sprite.cGetAlpha(), 10);
  EXPECT_EQ(sprite.cGetRed(), 20);
  EXPECT_EQ(sprite.cGetGreen(), 30);
  EXPECT_EQ(sprite.cGetBlue(), 40);
  EXPECT_EQ(sprite.lGetColor(), 0x0A141E28u);

  auto white = Load("kadr.png");
  EXPECT_EQ(white->Draw(), 0);
  const auto frame = Frame();
  EXPECT_TRUE(RgbNear(At(frame, 16, 16), kWhite));
  EXPECT_TRUE(RgbNear(At(frame, 40, 16), 0));
  EXPECT_TRUE(RgbNear(At(frame, 16, 40), 0));
}

// 0x80004005 is E_FAIL. The hidden sprite returns success but leaves its square at 64..95 black.
TEST_F(ZipSpriteTest, DrawRefusesWhenNotLoadedAndSkipsWhenInvisible) {
  auto unloaded = Load("kadr.png");
  unloaded->SetLoaded(false);
  EXPECT_EQ(unloaded->Draw(), static_cast<HRESULT>(0x80004005u));
  auto hidden = Load("kadr.png");
  hidden->SetPosition(64, 64);
  hidden->SetVisible(false);
  EXPECT_EQ(hidden->Draw(), 0);
  const auto frame = Frame();
  EXPECT_TRUE(RgbNear(At(frame, 16, 16), 0));
  EXPECT_TRUE(RgbNear(At(frame, 80, 80), 0));
}

// SetColor only stores the channels, and lGetColor keeps the constructor's 0xFFFFFFFF until Draw
// packs 128, 255, 0, 0 into 0x80FF0000. Drawn over black, half alpha gives red near 0x80.
TEST_F(ZipSpriteTest, TheColourIsPackedAtDrawTime) {
  auto sprite = Load("kadr.png");
  sprite->SetPosition(100, 100);
  sprite->SetColor(128, 255, 0, 0);
  EXPECT_EQ(sprite->lGetColor(), 0xFFFFFFFFu);  // not yet: the bytes are the colour, packed by Draw
  EXPECT_EQ(sprite->Draw(), 0);
  EXPECT_EQ(sprite->lGetColor(), 0x80FF0000u);
  // White modulated by half-transparent red over black.
  EXPECT_TRUE(RgbNear(At(Frame(), 116, 116), 0x800000));
}

// Position 20+10, 30+5 gives (30,35); scale x is 1+0.5+0.5 = 2 and scale y is 1+0.5-0.5 = 1;
// rotation is 1+0.5+0.5 = 2.
TEST_F(ZipSpriteTest, PlacementScaleAndTheAddOperations) {
  auto sprite = Load("wide.png");  // 64 x 32
  sprite->SetPosition(20, 30);
  sprite->AddPosition(10, 5);
  sprite->SetScale(1, 1);
  sprite->AddScale(0.5f, 0.5f);
  sprite->AddScaleX(0.5f);
  sprite->AddScaleY(-0.5f);  // 2 x 1
  sprite->SetRotation(1);
  sprite->AddRotation(0.5f);
  sprite->AddRotation(0.5f);
  EXPECT_EQ(sprite->fGetRotation(), 2.0f);
  EXPECT_EQ(sprite->fGetPositionX(), 30.0f);
  EXPECT_EQ(sprite->fGetPositionY(), 35.0f);
  EXPECT_EQ(sprite->fGetScaleX(), 2.0f);
  EXPECT_EQ(sprite->fGetScaleY(), 1.0f);
  EXPECT_NEAR(sprite->DegToRad(180), 3.14159265f, 1e-6f);
  EXPECT_NEAR(sprite->RadToDeg(3.14159265f), 180.0f, 1e-4f);
  // Rotation goes back to 0 so that the drawn image is the axis-aligned rectangle, 128 wide and 32
  // high, that the checks below expect.
  sprite->SetRotation(0);
  EXPECT_EQ(sprite->Draw(), 0);
  const auto frame = Frame();  // covers x 30..157, y 35..66
  EXPECT_TRUE(RgbNear(At(frame, 150, 50), kWhite));
  EXPECT_TRUE(RgbNear(At(frame, 35, 60), kWhite));
  EXPECT_TRUE(RgbNear(At(frame, 165, 50), 0));
  EXPECT_TRUE(RgbNear(At(frame, 100, 75), 0));
}

// The size stays 0 after a successful load until ReadSize fetches it from the texture.
TEST_F(ZipSpriteTest, ReadSizeGivesTheTextureSize) {
  auto sprite = Load("wide.png");
  EXPECT_EQ(sprite->iGetSizeX(), 0);
  sprite->ReadSize();
  EXPECT_EQ(sprite->iGetSizeX(), 64);
  EXPECT_EQ(sprite->iGetSizeY(), 32);
}

// SetPixel and PutPixel take alpha, red, green, blue in that order and both write the channels as
// given, masked to a byte, so 0x180 becomes 0x80 and PutPixel's alpha 0 stays 0.
TEST_F(ZipSpriteTest, PixelOperationsWorkOnTheLockedTopLevelOnly) {
  auto sprite = Load("wide.png");  // 64 x 32, white
  // Not locked: reads give 0, writes are dropped.
  sprite->SetPixel(1, 1, 0, 0, 0, 0);
  EXPECT_EQ(sprite->iGetPixelRed(1, 1), 0);
  sprite->Lock();
  EXPECT_EQ(sprite->iGetPixelRed(1, 1), 255);
  EXPECT_EQ(sprite->iGetPixelAlpha(63, 31), 255);

  sprite->SetPixel(2, 3, 0x180, 0x110, 0x120, 0x130);  // only the low 8 bits count
  EXPECT_EQ(sprite->iGetPixelAlpha(2, 3), 0x80);
  EXPECT_EQ(sprite->iGetPixelRed(2, 3), 0x10);
  EXPECT_EQ(sprite->iGetPixelGreen(2, 3), 0x20);
  sprite->PutPixel(4, 5, 0, 1, 2, 3);
  EXPECT_EQ(sprite->iGetPixelGreen(4, 5), 2);
  EXPECT_EQ(sprite->iGetPixelAlpha(4, 5), 0);
  // AddPixel: red, green and blue added to their own channels, kept within 0..255, opaque.
  sprite->SetPixel(6, 7, 0, 100, 200, 50);
  // Red 100+30 gives 130; green 200+100 = 300 is held at 255; blue 50-80 is held at 0; alpha comes
  // out 255 even though the argument is 0.
  sprite->AddPixel(6, 7, 0, 30, 100, -80);
  EXPECT_EQ(sprite->iGetPixelAlpha(6, 7), 255);
  EXPECT_EQ(sprite->iGetPixelRed(6, 7), 130);
  EXPECT_EQ(sprite->iGetPixelGreen(6, 7), 255);

  // Outside the level nothing is written and reads give 0; the pixels inside stay as they were.
  for (auto [x, y] : {std::pair{-1, 0}, {64, 0}, {0, -1}, {0, 32}, {1000, 1000}, {-64, 1}}) {
    sprite->SetPixel(x, y, 0, 0, 0, 0);
    sprite->AddPixel(x, y, 0, 0, 0, 0);
    EXPECT_EQ(sprite->iGetPixelRed(x, y), 0) << x << "," << y;
  }
  // These pixels beside the edges, where a stray out-of-range write could land, must still be
  // white.
  EXPECT_EQ(sprite->iGetPixelRed(63, 0), 255);
  EXPECT_EQ(sprite->iGetPixelRed(0, 1), 255);
  EXPECT_EQ(sprite->iGetPixelRed(63, 31), 255);

  // A black block written while locked shows when the image is drawn.
  for (int y = 16; y < 32; ++y)
    for (int x = 32; x < 64; ++x) sprite->SetPixel(x, y, 255, 0, 0, 0);
  // After Unlock, reads give 0 again even though (40,20) was written black while locked.
  sprite->Unlock();
  EXPECT_EQ(sprite->iGetPixelRed(40, 20), 0);
  // At (100,100) the black block covers x 132..163 and y 116..131, so only (150,124) falls inside
  // it.
  sprite->SetPosition(100, 100);
  EXPECT_EQ(sprite->Draw(), 0);
  const auto frame = Frame();
  EXPECT_TRUE(RgbNear(At(frame, 110, 108), kWhite));
  EXPECT_TRUE(RgbNear(At(frame, 150, 108), kWhite));
  EXPECT_TRUE(RgbNear(At(frame, 110, 124), kWhite));
  EXPECT_TRUE(RgbNear(At(frame, 150, 124), 0));
}

// With no texture, Lock, SetPixel and the reads have nothing to act on and change nothing.
TEST_F(ZipSpriteTest, PixelOperationsOnASpriteWithoutTextureDoNothing) {
  auto sprite = Load("missing.png");
  sprite->Lock();
  sprite->SetPixel(0, 0, 1, 2, 3, 4);
  EXPECT_EQ(sprite->iGetPixelAlpha(0, 0), 0);
  sprite->Unlock();
}

// LoadFromMemory decodes the PNG bytes into a new texture for a sprite whose archive load failed.
// LoadFromFile reads art/Resource/Bitmaps/blue.png from disk.
TEST_F(ZipSpriteTest, TheLoadOperationsMakeANewTexture) {
  auto sprite = Load("missing.png");
  const std::vector<uint8_t> green = SolidPng(16, 16, kGreen);
  EXPECT_EQ(sprite->LoadFromMemory(green.data(), UINT(green.size()), device_.get()), 0);
  ASSERT_TRUE(sprite->Texture());
  // "<folder>\Resource\Bitmaps\<name>", found on disk like every other file.
  ASSERT_TRUE(testsupport::WriteFile("art/Resource/Bitmaps/blue.png", SolidPng(16, 16, kBlue)));
  auto fromFile = Load("missing.png");
  EXPECT_EQ(fromFile->LoadFromFile("art", device_.get(), "blue.png"), 0);
  EXPECT_TRUE(fromFile->bGetLoaded());
  fromFile->SetPosition(0, 100);
  // Both sprites draw into one frame: green at the origin, blue at 100 below it.
  sprite->Draw();
  fromFile->Draw();
  const auto frame = Frame();
  EXPECT_TRUE(RgbNear(At(frame, 8, 8), kGreen));
  EXPECT_TRUE(RgbNear(At(frame, 8, 108), kBlue));
}

// Archive sprites naming one entry share its texture and extract it once; the extracted bytes
// are not kept. Writing pixels gives the writer a copy of its own: the others keep the image.
TEST_F(ZipSpriteTest, OneEntryIsExtractedOnceAndSharedUntilItsPixelsAreWritten) {
  // All four spellings name the same entry, and every sprite stays alive, so the first load is the
  // only one that extracts the entry.
  std::vector<std::unique_ptr<CZipSprite>> sprites;
  for (const char* name : {"kadr.png", "KADR.png", "kadr.PNG", "kadr.png"}) sprites.push_back(Load(name));
  ASSERT_NE(sprites[0]->Texture(), nullptr);
  EXPECT_GT(sprites[0]->FileDataSize(), 0u);
  for (size_t i = 1; i < sprites.size(); ++i) {
    EXPECT_EQ(sprites[i]->Texture(), sprites[0]->Texture()) << i;
    EXPECT_EQ(sprites[i]->FileDataSize(), 0u) << i;  // nothing extracted again
  }
  // The wrong password never gets the texture another sprite decoded.
  EXPECT_EQ(Load("kadr.png", "demo.bin", "wrong")->Texture(), nullptr);

  // Writing into the shared texture gives sprite 1 its own copy, red 0 at (0,0), while sprite 0
  // keeps the white image.
  sprites[1]->Lock();
  sprites[1]->SetPixel(0, 0, 255, 0, 0, 255);
  sprites[1]->Unlock();
  EXPECT_NE(sprites[1]->Texture(), sprites[0]->Texture());
  sprites[0]->Lock();
  EXPECT_EQ(sprites[0]->iGetPixelGreen(0, 0), 255);
  EXPECT_EQ(sprites[0]->iGetPixelRed(0, 0), 255);  // still white
  sprites[0]->Unlock();
  sprites[1]->Lock();
  EXPECT_EQ(sprites[1]->iGetPixelRed(0, 0), 0);
  sprites[1]->Unlock();
  // A texture one sprite holds alone and writes is never handed to a later sprite.
  sprites.clear();
  // Solo is the only holder when it writes, so the later load must decode afresh and reads red 255
  // at (0,0).
  auto solo = Load("kadr.png");
  solo->Lock();
  solo->SetPixel(0, 0, 255, 0, 0, 0);
  solo->Unlock();
  auto later = Load("kadr.png");
  ASSERT_NE(later->Texture(), nullptr);
  EXPECT_NE(later->Texture(), solo->Texture());
  later->Lock();
  EXPECT_EQ(later->iGetPixelRed(0, 0), 255);
  later->Unlock();
}

}  // namespace

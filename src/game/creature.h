// TCreature: the wizard, his skeleton allies and the monsters, one record for all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "object_list.h"
#include "platform.h"

struct TCreature : std::enable_shared_from_this<TCreature> {
    uint8_t npc = 0;  // 1: steered by the computer; 0: the wizard
    uint8_t team = 0; // 0: the wizard's side; 1: the monsters
    float x = 0;
    float y = 0;
    float hp = 0;
    int32_t maxHp = 0;
    platform::ImagePtr gfx;
    int32_t dir = 0; // facing: 0 up, 1 right, 2 down, 3 left
    float anim = 0;  // walk phase in [0, 3)
    std::string name;
    float dmg = 0; // hit points taken from the target in every frame of melee
    float mana = 0;
    uint8_t bleeds = 0;

    static std::shared_ptr<TCreature> FindNearest(int32_t skipTeam, int32_t x, int32_t y);
    static void UpdateAll();
    int32_t TrySpend(int32_t key, int32_t cost, int32_t mode);
    void Update();
    void Draw();
    void Init(uint8_t npc, uint8_t team, int32_t x, int32_t y, int32_t hp, const std::string& path,
              const std::string& name, float dmg, uint8_t bleeds);
    static std::shared_ptr<TCreature> Create(uint8_t npc, uint8_t team, int32_t x, int32_t y,
                                             int32_t hp, const std::string& path,
                                             const std::string& name, float dmg, uint8_t bleeds);

    // The six spells of the spellbook, cast by the channelling step.
    void CastIceBolt();
    void CastFireStream();
    void CastBlast();
    void CastBloodExplosion();
    void CastHeal();
    void CastRaiseSkeleton();

private:
    void Pursue();
    platform::Sound DeathSound() const;
    float Channel(); // the wizard's mana and spells; returns this frame's walking step
    void Walk(float step);
    double HeadingToPointer() const;
};

extern TList<TCreature> creatures;
extern std::shared_ptr<TCreature> player;

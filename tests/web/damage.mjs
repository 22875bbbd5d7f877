// The game's pictures with four damaged the ways a download or a disk damages
// them, for a copy of the page that must still play:
//   4.png (the floor) cut in half; player.png with a chunk that declares 2 GiB;
//   Zombie.png one byte over the loader's file size cap; blood.png with its
//   compressed pixels scrambled under a right CRC, which only the decoder itself
//   finds (and leaves through its longjmp).
//   node tests/web/damage.mjs GFX OUT
import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";

const [from, to] = process.argv.slice(2);
const kMaxImageFileBytes = 2 * (16 << 20) + (1 << 20); // as src/platform/image.h

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

rmSync(to, { recursive: true, force: true });
mkdirSync(to, { recursive: true });
for (const f of readdirSync(from)) copyFileSync(path.join(from, f), path.join(to, f));

const floor = readFileSync(path.join(to, "4.png"));
writeFileSync(path.join(to, "4.png"), floor.subarray(0, floor.length >> 1));

// A tEXt chunk right after the header whose length field says 2 GiB - 1.
const player = readFileSync(path.join(to, "player.png"));
const chunk = Buffer.alloc(20);
chunk.writeUInt32BE(0x7fffffff, 0);
chunk.write("tEXtkey\0valu", 4, "latin1");
chunk.writeUInt32BE(crc32(chunk.subarray(4, 16)), 16);
writeFileSync(path.join(to, "player.png"), Buffer.concat([player.subarray(0, 33), chunk, player.subarray(33)]));

// Every IDAT byte after the zlib header inverted, each chunk's CRC made right again.
const blood = readFileSync(path.join(to, "blood.png"));
for (let at = 8, first = true; at + 12 <= blood.length;) {
  const length = blood.readUInt32BE(at);
  const type = blood.toString("latin1", at + 4, at + 8);
  if (type === "IDAT") {
    for (let i = at + 8 + (first ? 2 : 0); i < at + 8 + length; i++) blood[i] ^= 0xff;
    first = false;
    blood.writeUInt32BE(crc32(blood.subarray(at + 4, at + 8 + length)), at + 8 + length);
  }
  at += 12 + length;
}
writeFileSync(path.join(to, "blood.png"), blood);

const zombie = readFileSync(path.join(to, "Zombie.png"));
const big = Buffer.alloc(kMaxImageFileBytes + 1);
zombie.copy(big);
writeFileSync(path.join(to, "Zombie.png"), big);

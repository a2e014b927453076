vs.1.1
def c90, 1.0, 0.5, 0.0, -1.0
mov a0.x, v0.x
m4x4 oPos, v0, c[a0.x + 4]
rcp r0.x, v1.w
expp r1, r0.x
logp r1.y, -r0.x
lit r2, r1
mov oD0, r2.wzyx
mov oT0.xy, v7

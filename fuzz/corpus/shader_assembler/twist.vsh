; The sample show's vertex shader: a textured column whose cross-section turns with its height
; (a twist of half a radian per unit), lit by a lamp at the camera and one from the upper right.
; The light intensity picks a texel of the shading ramp on stage 1; stage 0 shows the surface.
;
; Inputs:    v0 position, v3 normal, v7 texture coordinates (v5 diffuse and v8 are not used).
; Constants: c0-c3 world matrix (transposed), c4-c7 view x projection (transposed),
;            c8 camera position (x, y, z, 1), c9 (0.0, 0.5, 1.0, 2.0).
vs.1.1

; The mesh file keeps the column 64 units behind the origin (so the plain fixed-function draw
; that follows each shader pass lands behind the camera); bring it back to the origin.
mul r11.w, c9.w, c9.w           ; 4
mul r11.w, r11.w, r11.w         ; 16
mul r11.w, r11.w, c9.w          ; 32
mul r11.w, r11.w, c9.w          ; 64
mov r11.xyz, v0
add r11.z, r11.z, r11.w

; The twist angle and its sine and cosine, by short series (good to 1% for |angle| <= 1).
mul r0.x, r11.y, c9.y           ; angle = 0.5 y
mul r0.y, r0.x, r0.x            ; angle^2
mov r1, c9
mad r1.x, r1.w, r1.w, r1.w      ; 6 = 2 * 2 + 2
rcp r1.x, r1.x                  ; 1/6
mul r1.y, r1.x, c9.y            ; 1/12
mul r1.y, r1.y, c9.y            ; 1/24
mad r2.x, -r0.y, r1.x, c9.z     ; 1 - angle^2 / 6
mul r2.x, r2.x, r0.x            ; sin = angle (1 - angle^2 / 6)
mad r2.y, r0.y, r1.y, -c9.y     ; angle^2 / 24 - 1/2
mad r2.y, r2.y, r0.y, c9.z      ; cos = 1 - angle^2 / 2 + angle^4 / 24

; Turn the position about the column's axis (y).
mul r3.x, r11.z, r2.x           ; z sin
mad r4.x, r11.x, r2.y, -r3.x    ; x cos - z sin
mul r3.y, r11.x, r2.x           ; x sin
mad r4.z, r11.z, r2.y, r3.y     ; x sin + z cos
mov r4.y, r11.y
mov r4.w, c9.z

; The normal turns with it.
mul r3.x, v3.z, r2.x
mad r5.x, v3.x, r2.y, -r3.x
mul r3.y, v3.x, r2.x
mad r5.z, v3.z, r2.y, r3.y
mov r5.y, v3.y

; To the world and to the screen.
m4x4 r6, r4, c0                 ; world position
m3x3 r7.xyz, r5, c0             ; world normal
dp3 r7.w, r7, r7
rsq r7.w, r7.w
mul r7.xyz, r7, r7.w
m4x4 oPos, r6, c4

; A lamp at the camera ...
add r8, c8, -r6
dp3 r8.w, r8, r8
rsq r8.w, r8.w
mul r8.xyz, r8, r8.w
dp3 r9.x, r7, r8
; ... and one from the upper right, toward the camera: (1, 1, -0.5) normalised.
mov r10, c9.zzyy
mov r10.z, -c9.y
dp3 r10.w, r10, r10
rsq r10.w, r10.w
mul r10.xyz, r10, r10.w
dp3 r9.y, r7, r10
max r9.xy, r9, c9.x
add r9.x, r9.x, r9.y
mul r9.x, r9.x, c9.y            ; intensity = half the sum, 0 .. 1

; Stage 0 reads the surface, stage 1 the ramp at u = 0.25 + intensity / 2.
mov oT0.xy, v7
mul r11.x, c9.y, c9.y           ; 0.25 (r11 is free again)
mad oT1.x, r9.x, c9.y, r11.x
mov oT1.y, c9.y
mov oD0, r9.x

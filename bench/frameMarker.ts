// The frame marker's colours, shared by the page side (bench/pageFrames.ts) and the runner
// (bench/enginePage.ts): its first colour, by which bench_frame_watch finds it on screen, and
// frame n's colour, n as six hex digits (frames count up from 1, far below the first colour).
export const FIND_COLOUR = '0de1f5'

export const frameColour = (frame: number) => frame.toString(16).padStart(6, '0')

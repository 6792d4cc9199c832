// What the OBS screen reads of OBS's own answers to "obs.request". OBS answers pass through the
// native side as they came; entries without the fields the screen shows are left out.
import { isRecord } from '../../bridge';

export interface ObsScene {
  sceneName: string;
  sceneIndex?: number;
}

export interface ObsSceneItem {
  sceneItemId: number;
  sourceName: string;
  sceneItemEnabled: boolean;
}

const isScene = (value: unknown): value is ObsScene =>
  isRecord(value) && typeof value.sceneName === 'string' && (value.sceneIndex === undefined || typeof value.sceneIndex === 'number');

const isSceneItem = (value: unknown): value is ObsSceneItem =>
  isRecord(value) &&
  typeof value.sceneItemId === 'number' &&
  typeof value.sourceName === 'string' &&
  typeof value.sceneItemEnabled === 'boolean';

/**
 * The scenes of a "GetSceneList" answer in the order OBS's own scene list shows them, top first.
 * obs-websocket numbers the scenes from the bottom of that list (index 0 is the last one) and
 * sends them by that number, so the list is turned around.
 */
export function obsScenes(answer: unknown): ObsScene[] {
  const scenes = isRecord(answer) && Array.isArray(answer.scenes) ? answer.scenes.filter(isScene) : [];
  const numbered = scenes.every((scene) => scene.sceneIndex !== undefined);
  return numbered ? [...scenes].sort((a, b) => (b.sceneIndex ?? 0) - (a.sceneIndex ?? 0)) : scenes.reverse();
}

/** The scene items of a "GetSceneItemList" answer. */
export function obsSceneItems(answer: unknown): ObsSceneItem[] {
  return isRecord(answer) && Array.isArray(answer.sceneItems) ? answer.sceneItems.filter(isSceneItem) : [];
}

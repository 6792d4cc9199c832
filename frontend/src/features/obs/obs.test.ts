import { describe, expect, it } from 'vitest';
import { obsSceneItems, obsScenes } from './obs';

describe('OBS answers', () => {
  it('lists the scenes and scene items that carry the fields shown, and nothing for other answers', () => {
    expect(obsScenes({ scenes: [{ sceneName: 'Juego' }, { sceneName: 3 }, null] })).toEqual([{ sceneName: 'Juego' }]);
    const item = { sceneItemId: 1, sourceName: 'Cámara', sceneItemEnabled: true };
    expect(obsSceneItems({ sceneItems: [item, { ...item, sceneItemId: '2' }] })).toEqual([item]);
    for (const answer of [null, {}, { scenes: 'x', sceneItems: {} }]) {
      expect([obsScenes(answer), obsSceneItems(answer)]).toEqual([[], []]);
    }
  });
});
